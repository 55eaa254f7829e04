# Build helpers shared by every folder of the project.

# vq_add_gtest(NAME name SOURCES ... [LIBS ...]): a GoogleTest program whose tests ctest runs one
# process each, so that tests which use a registry hive of their own can run in parallel.
function(vq_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
endfunction()

# Adds a subfolder only when it already has a CMakeLists.txt, so that parts of the tree that
# are still being laid out do not break the build of the rest.
macro(vq_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

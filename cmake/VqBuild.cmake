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

# vq_add_idl(TARGET target IDL file [OUTPUT_DIR var]): compiles an IDL file with vqidl at build
# time into <base>.h (interfaces, ids, dispatch tables) and <base>.tlb (the type library) in a
# folder of the build tree, which is added to the target's include path. The variable named by
# OUTPUT_DIR receives that folder; <var>_TLB receives the path of the .tlb, for the resources.
function(vq_add_idl)
  cmake_parse_arguments(ARG "" "TARGET;IDL;OUTPUT_DIR" "" ${ARGN})
  get_filename_component(idl ${ARG_IDL} ABSOLUTE)
  get_filename_component(base ${idl} NAME_WE)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_idl)
  set(compiler ${CMAKE_SOURCE_DIR}/platform/tools/vqidl.py)
  add_custom_command(
    OUTPUT ${out_dir}/${base}.h ${out_dir}/${base}.tlb
    COMMAND ${Python3_EXECUTABLE} ${compiler} ${idl} --out-dir ${out_dir}
    DEPENDS ${idl} ${compiler}
    COMMENT "Compiling ${base}.idl"
    VERBATIM)
  add_custom_target(${ARG_TARGET}_idl DEPENDS ${out_dir}/${base}.h ${out_dir}/${base}.tlb)
  add_dependencies(${ARG_TARGET} ${ARG_TARGET}_idl)
  target_include_directories(${ARG_TARGET} PUBLIC ${out_dir})
  if(ARG_OUTPUT_DIR)
    set(${ARG_OUTPUT_DIR} ${out_dir} PARENT_SCOPE)
    set(${ARG_OUTPUT_DIR}_TLB ${out_dir}/${base}.tlb PARENT_SCOPE)
  endif()
endfunction()

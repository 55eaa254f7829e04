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

# vq_add_idl(TARGET target IDL file [OUTPUT_DIR var]): compiles an IDL file with vqidl at build
# time into <base>.h (interfaces, ids, dispatch tables) and <base>.tlb (the type library) in a
# folder of the build tree, which is added to the target's include path. The variable named by
# OUTPUT_DIR receives that folder; <var>_TLB receives the path of the .tlb, for the resources.
# An INTERFACE library as the target hands the folder and the build step on to whoever links it.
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
  get_target_property(type ${ARG_TARGET} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${ARG_TARGET} INTERFACE ${out_dir})
  else()
    target_include_directories(${ARG_TARGET} PUBLIC ${out_dir})
  endif()
  if(ARG_OUTPUT_DIR)
    set(${ARG_OUTPUT_DIR} ${out_dir} PARENT_SCOPE)
    set(${ARG_OUTPUT_DIR}_TLB ${out_dir}/${base}.tlb PARENT_SCOPE)
  endif()
endfunction()

# vq_add_resources(target rcfile [DEPENDS files...] [SEARCH_PATH folders...]): compiles a resource
# script with vqrc into the target's resource directory. Files that the script names are searched
# in the script's folder, then in the folders of the DEPENDS files (generated files such as a
# type library), then in SEARCH_PATH, then in the current build folder. A program that carries
# resources exports its symbols, so that the runtime finds its directory for GetModuleHandleA(NULL).
function(vq_add_resources target rcfile)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SEARCH_PATH" ${ARGN})
  get_filename_component(rc ${rcfile} ABSOLUTE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  get_filename_component(rc_name ${rc} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${rc_name}_resources.cpp)
  set(compiler ${CMAKE_SOURCE_DIR}/platform/tools/vqrc.py)
  set(search --search ${rc_dir})
  foreach(file ${ARG_DEPENDS})
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND search --search ${dir})
  endforeach()
  foreach(dir ${ARG_SEARCH_PATH} ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND search --search ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${compiler} ${rc} --output ${out} ${search} --depfile ${out}.d
    DEPENDS ${rc} ${compiler} ${ARG_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${rc_name}.rc"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()

# vq_check_build_map(FOLDERS folders...): every CMakeLists.txt below the given folders belongs to a
# folder that the build adds, and every C++ source file there is named by a target. Sources are
# named in their target, so a file or folder added without being named would be left out in
# silence; this makes that a configuration error instead, checked again by every build (a new file
# makes the build configure again). Called once, after every folder is added.
function(vq_check_build_map)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  set(pending ${CMAKE_SOURCE_DIR})
  set(added_folders "")
  set(named_sources "")
  while(pending)
    list(POP_FRONT pending dir)
    list(APPEND added_folders ${dir})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        list(APPEND named_sources ${source})
      endforeach()
    endforeach()
  endwhile()
  set(problems "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${folder}/CMakeLists.txt)
    foreach(list_file ${lists})
      cmake_path(GET list_file PARENT_PATH dir)
      if(NOT dir IN_LIST added_folders)
        string(APPEND problems "\n  folder not added to the build: ${dir}")
      endif()
    endforeach()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
    foreach(file ${files})
      if(NOT file IN_LIST named_sources)
        string(APPEND problems "\n  source named by no target: ${file}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "The build leaves out parts of the tree:${problems}")
  endif()
endfunction()

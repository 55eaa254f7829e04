# The module VQTALDT2: a shared library loaded by path (no lib prefix), built from every source of
# this folder except the support layer, with its type library and resources.
file(GLOB VQTALDT2_MODULE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
list(FILTER VQTALDT2_MODULE_SOURCES EXCLUDE REGEX "/(dtaushelper|xmldatatypes)[^/]*\\.cpp$")
add_library(VQTALDT2 MODULE ${VQTALDT2_MODULE_SOURCES})
set_target_properties(VQTALDT2 PROPERTIES PREFIX "" OUTPUT_NAME VQTALDT2)
target_include_directories(VQTALDT2 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Each module keeps its own module object and globals, as a Windows DLL does: its
# references bind to its own definitions, never to another binary's of the same name.
# Every symbol must resolve when the module is linked, so a missing definition fails the build
# instead of the first load.
target_link_options(VQTALDT2 PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
target_link_libraries(VQTALDT2 PRIVATE vqrt vqTAL vqatl vqtaldt2_support vqcom comsupp)

set(VQTALDT2_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources)
vq_add_idl(TARGET VQTALDT2 IDL ${VQTALDT2_RESOURCES}/VQTALDT2.idl OUTPUT_DIR VQTALDT2_IDL_DIR)
vq_add_resources(VQTALDT2 ${VQTALDT2_RESOURCES}/VQTALDT2.rc SEARCH_PATH ${VQTALDT2_IDL_DIR}
                 DEPENDS ${VQTALDT2_IDL_DIR_TLB})

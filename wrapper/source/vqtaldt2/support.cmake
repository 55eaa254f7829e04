# Link settings of the support layer (included by this folder's CMakeLists.txt). The module is a
# shared library, so the support library is built position-independent.
set_target_properties(vqtaldt2_support PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vqtaldt2_support PUBLIC vqcom vqrt vqTAL)
# The COM support classes and the DOM's interfaces with their wrapper pointers.
target_link_libraries(vqtaldt2_support PUBLIC comsupp vqmsxml_headers)

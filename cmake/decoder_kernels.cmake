# The list decoders' walk over simdjson On-Demand documents (models/json_ondemand.cpp,
# models/list_decoder.cpp) is compiled for the simdjson kernel the compiler flags allow, while
# simdjson's own scan picks the best kernel of the CPU at run time. corvel_add_decoder_kernels
# compiles the two files once more for each other x86-64 kernel, with the instruction sets
# simdjson checks before it chooses that kernel, and links the copies into <target>;
# models/list_decoder_dispatch.cpp runs the copy of the kernel simdjson has chosen.
#
# Each copy also emits the inline functions and template instances it uses from headers (Qt,
# the standard library), and the linker keeps one of each: the first in link order. The copies
# are static libraries, which the linker reads after the target's own objects, linked in order
# of growing instruction sets: code for an older CPU never calls an instance compiled for a
# newer one.
function(corvel_add_decoder_kernels target models_dir)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  set(options_fallback "") # the program's own flags, with simdjson's portable kernel
  set(options_haswell -mavx2 -mbmi -mbmi2 -mlzcnt -mpclmul)
  set(options_icelake ${options_haswell} -mavx512f -mavx512dq -mavx512cd -mavx512bw -mavx512vl
      -mavx512vbmi -mavx512vbmi2)
  foreach(kernel fallback haswell icelake)
    set(copy ${target}-decoder-${kernel})
    add_library(${copy} STATIC ${models_dir}/json_ondemand.cpp ${models_dir}/list_decoder.cpp)
    set_target_properties(${copy} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                          POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${copy} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS> ${options_${kernel}})
    target_compile_definitions(${copy} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>
                               SIMDJSON_BUILTIN_IMPLEMENTATION=${kernel})
    target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_link_libraries(${copy} PRIVATE Qt6::Core simdjson::simdjson)
    target_link_libraries(${target} PRIVATE ${copy})
    string(TOUPPER ${kernel} name)
    target_compile_definitions(${target} PRIVATE CORVEL_DECODER_KERNEL_${name})
  endforeach()
endfunction()

# quorvane_fortify(target) compiles `target` with -D_FORTIFY_SOURCE=2, so that the C library's
# string and memory functions check the sizes of the buffers they write where the compiler knows
# them: in the configurations that optimise, and only where the compiler takes it without a
# warning. glibc's checks need optimisation (without it they do nothing, and older versions
# warn), so a Debug build is left as it is; so is a sanitizer build, whose own checks of the same
# calls fortification would bypass, and a build whose flags or compiler already choose a level
# (-D_FORTIFY_SOURCE=3, or a compiler that predefines it), which a second definition would
# contradict. A -U_FORTIFY_SOURCE in CMAKE_CXX_FLAGS comes after the definition on the command
# line and turns it off.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

# quorvane_fortify_allowed sets `result` to whether the flags of `config` optimise and
# -D_FORTIFY_SOURCE=2 compiles a file that includes a C library header without a warning.
function(quorvane_fortify_allowed config result)
  string(TOUPPER "${config}" upper)
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${config}")
  set(CMAKE_REQUIRED_FLAGS "-D_FORTIFY_SOURCE=2 -Werror")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <cstring>
#ifndef __OPTIMIZE__
#error "no optimisation"
#endif
int main(int argc, char**) {
  char buffer[8];
  std::memset(buffer, argc, sizeof buffer);
  return buffer[0];
}]] QUORVANE_FORTIFY_ALLOWED_${upper})
  set(${result} ${QUORVANE_FORTIFY_ALLOWED_${upper}} PARENT_SCOPE)
endfunction()

set(quorvane_fortify_configs "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  get_property(quorvane_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(quorvane_multi_config)
    set(quorvane_candidate_configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(quorvane_candidate_configs "${CMAKE_BUILD_TYPE}")
  endif()
  foreach(config IN LISTS quorvane_candidate_configs)
    quorvane_fortify_allowed("${config}" allowed)
    if(allowed)
      list(APPEND quorvane_fortify_configs "${config}")
    endif()
  endforeach()
endif()

function(quorvane_fortify target)
  if(quorvane_fortify_configs)
    list(JOIN quorvane_fortify_configs "," configs)
    target_compile_definitions(${target} PRIVATE $<$<CONFIG:${configs}>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()

# Every target of the project compiles warning-free. Warnings become errors only with
# VANTREL_WERROR (scripts/test turns it on): a packager's build must not fail because a new
# compiler warns about something new.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 at -O3 reports std::string appends inside its own char_traits.h as overlapping
  # copies (-Wrestrict, a known false positive of its inliner): off there, and only there,
  # so that a Release build stays as quiet as the others.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

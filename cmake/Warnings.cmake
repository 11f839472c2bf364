# Every target of the project compiles warning-free. Warnings become errors only with
# VANTREL_WERROR (scripts/test turns it on): a packager's build must not fail because a new
# compiler warns about something new.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports std::string appends as overlapping copies (-Wrestrict, a known
    # false positive of its inliner); it stays a warning there rather than failing the build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()

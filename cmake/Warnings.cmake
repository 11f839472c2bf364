# Every target of the project compiles warning-free. Warnings become errors only with
# VANTREL_WERROR (scripts/test turns it on): a packager's build must not fail because a new
# compiler warns about something new.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

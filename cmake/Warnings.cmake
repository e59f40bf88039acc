# Warnings are errors for the project's own code; dependency headers come in as SYSTEM.
function(quarlo_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

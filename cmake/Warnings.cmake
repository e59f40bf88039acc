# Warnings are errors for the project's own code; dependency headers come in as SYSTEM.
# clang builds only the AddressSanitizer tree, where its warnings stop the core alone: a
# warning of clang's own in a test is shown without keeping the tests from running.
function(quarlo_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR target STREQUAL "quarlo_core")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

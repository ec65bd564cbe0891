# Warnings for our own targets only: call chamberly_warnings(<target>).
function(chamberly_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CHAMBERLY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(qorvel_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                                 -Wnon-virtual-dtor -Wno-missing-field-initializers)
    endif()
endfunction()

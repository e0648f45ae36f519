# Warnings for our own targets only; third-party headers come in as SYSTEM.
function(qorvel_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                                 -Wnon-virtual-dtor -Wno-missing-field-initializers)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang has no -Wshadow=local; its nearest is -Wshadow-uncaptured-local.
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local
                                                 -Wnon-virtual-dtor -Wno-missing-field-initializers)
    endif()
endfunction()

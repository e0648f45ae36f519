# One static library per layer, its sources gathered from its own folder so that each
# unit is just a .h/.cpp pair dropped in place.
function(qorvel_layer target)
    cmake_parse_arguments(L "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(ex IN LISTS L_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    if(NOT sources)
        message(FATAL_ERROR "${target}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    qorvel_warnings(${target})
endfunction()

# Every *_test.cpp in the calling folder becomes one test program.
function(qorvel_tests)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    # Name_posix_test.cpp and Name_win32_test.cpp hold the cases of one backend only.
    if(WIN32)
        list(FILTER tests EXCLUDE REGEX "_posix_test\\.cpp$")
    else()
        list(FILTER tests EXCLUDE REGEX "_win32_test\\.cpp$")
    endif()
    # Named after the folder under tests/ (platform/os -> platform_os), the layer it tests.
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" dir "${dir}")
    foreach(src IN LISTS tests)
        get_filename_component(name ${src} NAME_WE)
        set(target ${dir}_${name})
        add_executable(${target} ${src})
        target_link_libraries(${target} PRIVATE ${T_LIBS})
        qorvel_warnings(${target})
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                        TIMEOUT ${QORVEL_TEST_TIMEOUT})
    endforeach()
endfunction()

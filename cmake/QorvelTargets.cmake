# lld links the many test programs several times faster than the default linker. Windows
# cross builds keep their toolchain's own.
if(NOT WIN32)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld QORVEL_HAVE_LLD)
    if(QORVEL_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# ccache caches a file compiled with a precompiled header only when told to overlook the
# header's macros and times.
foreach(lang C CXX)
    set(launcher "${CMAKE_${lang}_COMPILER_LAUNCHER}")
    if(NOT launcher)
        set(launcher "$ENV{CMAKE_${lang}_COMPILER_LAUNCHER}")
    endif()
    if(launcher MATCHES "ccache$")
        set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${launcher})
    endif()
endforeach()

# A library shows its users only its own headers: they are linked one by one into a folder
# of the build tree that only this library exports, under the path they are included by
# ("installer/run/DownloadRunner.h"). An include of a library that is not linked, or of a
# room that is not declared, fails to compile. Subfolders that are libraries of their own
# are left out; other subfolders (a backend's private headers) come along.
function(qorvel_export_headers target)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(forest ${PROJECT_BINARY_DIR}/headers/${target})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(REMOVE_RECURSE ${forest})
    foreach(header IN LISTS headers)
        file(RELATIVE_PATH inner ${CMAKE_CURRENT_SOURCE_DIR} ${header})
        get_filename_component(dir ${inner} DIRECTORY)
        if(dir AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" top "${dir}")
        if(top AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${top}/CMakeLists.txt)
            continue()
        endif()
        get_filename_component(linkDir ${forest}/${rel}/${inner} DIRECTORY)
        file(MAKE_DIRECTORY ${linkDir})
        file(CREATE_LINK ${header} ${forest}/${rel}/${inner} SYMBOLIC COPY_ON_ERROR)
    endforeach()
    target_include_directories(${target} PUBLIC ${forest})
endfunction()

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
    qorvel_export_headers(${target})
    target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    qorvel_warnings(${target})
    qorvel_pch_kind(${target} kind)
    qorvel_precompile(${target} LIB ${kind})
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
        # A test's own code is compiled once and run a few times: it takes light optimising
        # and line tables only, which halves the suite's build. (A shared precompiled header
        # did not pay for itself here: its load cost every small moc file more than it saved.)
        if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
            target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
        endif()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                        TIMEOUT ${QORVEL_TEST_TIMEOUT})
    endforeach()
endfunction()

# Precompiled headers. A cold build spends most of its time parsing the same STL, Qt and
# GoogleTest headers again for every file; each kind of target shares one header set, compiled
# once by a small host target that the others reuse. Kinds: "os" (no Qt), "core" (Qt Core),
# "widgets" (Qt Widgets). Libraries only: see qorvel_tests. QORVEL_PCH=OFF
# builds without them, which shows a file that forgot one of its own includes.
option(QORVEL_PCH "Use precompiled headers" ON)

set(QORVEL_PCH_os <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <system_error> <utility> <vector>)
set(QORVEL_PCH_core ${QORVEL_PCH_os} <QByteArray> <QCoreApplication> <QDir> <QFile>
    <QFileInfo> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer>)
set(QORVEL_PCH_widgets ${QORVEL_PCH_core} <QApplication> <QDialog> <QLabel> <QPainter>
    <QStyle> <QWidget>)

# The kind of `target`: the widest of Qt Widgets, Qt Core or neither among what it links,
# followed through our own targets (imported ones are only named).
function(qorvel_pch_kind target out)
    set(seen "")
    set(queue ${target})
    set(kind os)
    while(queue)
        list(POP_FRONT queue t)
        if(t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        if(t STREQUAL "Qt6::Widgets" OR t STREQUAL "Qt::Widgets")
            set(${out} widgets PARENT_SCOPE)
            return()
        elseif(t STREQUAL "Qt6::Core" OR t STREQUAL "Qt::Core")
            set(kind core)
        endif()
        if(NOT TARGET ${t})
            continue()
        endif()
        get_target_property(imported ${t} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${t} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${t} LINK_LIBRARIES)
        endif()
        get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS links ilinks)
            if(l AND NOT l MATCHES "^\\$<" AND NOT l MATCHES "-NOTFOUND$")
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Gives the library `target` the precompiled headers of `kind`, built once by a host target
# that the others reuse. A compiled header must meet the same flags and no macro defined
# otherwise: libraries of a kind share one host linking Qt Core or Qt Widgets (or nothing).
function(qorvel_precompile target set kind)
    if(NOT QORVEL_PCH)
        return()
    endif()
    set(headers ${QORVEL_PCH_${kind}})
    set(libs_os "")
    set(libs_core Qt6::Core)
    set(libs_widgets Qt6::Widgets)
    set(libs ${libs_${kind}})
    set(host qorvel_pch_lib_${kind})
    if(NOT TARGET ${host})
        set(source ${PROJECT_BINARY_DIR}/generated/${host}.cpp)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            file(WRITE ${source} "int main() { return 0; }\n")
            add_executable(${host} EXCLUDE_FROM_ALL ${source})
        else()
            file(WRITE ${source} "// Only the precompiled header is wanted from this target.\n")
            add_library(${host} STATIC EXCLUDE_FROM_ALL ${source})
        endif()
        set_target_properties(${host} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${host} PRIVATE ${libs})
        qorvel_warnings(${host})
        target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

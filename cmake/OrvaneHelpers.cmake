# Shared CMake helpers of the Orvane build.

# Adds every direct subfolder of the current source folder that has a CMakeLists.txt.
function(orvane_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# Runs the Qt Test programs for CTest: all of a program's test functions but those run apart;
# a run that skipped anything shows as skipped.
set(ORVANE_QTEST_RUN ${CMAKE_CURRENT_LIST_DIR}/qtestrun.sh)

# orvane_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [ENV ...])
# A Qt Test executable registered with CTest; it always runs headless.
function(orvane_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Core ${T_LIBS})
    set_property(GLOBAL APPEND PROPERTY ORVANE_TESTS ${name})
    # The code under test comes optimised from its libraries; the test's own sources need not
    # be, and compile a fifth faster without the release build's full optimisation.
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
    add_test(NAME ${name}
             COMMAND sh ${ORVANE_QTEST_RUN} $<TARGET_FILE:${name}> "$<JOIN:$<TARGET_PROPERTY:${name},ORVANE_APART>,:>")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Sanitizer builds run several times slower (scripts/sanitize.sh sets the factor).
    if(ORVANE_TEST_TIMEOUT_FACTOR)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${ORVANE_TEST_TIMEOUT_FACTOR}")
    endif()
    # A program that skipped something ends with 77 (qtestrun.sh): CTest shows it as skipped.
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false;${T_ENV}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# orvane_test_apart(<test> [ROOT] <function>...)
# Runs those test functions of an orvane_add_test program as CTest tests of their own, named
# <test>.<function>, and leaves them out of <test>. For functions that need what not every
# machine grants (root, another user, a mount namespace, the real-time class): where they
# cannot run they skip, and CTest shows that one test as skipped while the rest of the program
# passes. ROOT labels them "root": scripts/test.sh, which runs the other tests as a normal user
# where it can, runs these as root. Call it after the test's own properties are set; the new
# tests take them. The tests of one program never run at the same time: they share what the
# program holds (its single-instance mailbox, fixed names).
function(orvane_test_apart test)
    cmake_parse_arguments(A "ROOT" "" "" ${ARGN})
    set_property(TARGET ${test} APPEND PROPERTY ORVANE_APART ${A_UNPARSED_ARGUMENTS})
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK ${test})
    foreach(property TIMEOUT ENVIRONMENT LABELS RESOURCE_LOCK)
        get_test_property(${test} ${property} value_${property})
    endforeach()
    foreach(function ${A_UNPARSED_ARGUMENTS})
        set(apart ${test}.${function})
        add_test(NAME ${apart} COMMAND sh ${ORVANE_QTEST_RUN} --alone $<TARGET_FILE:${test}> ${function})
        set_tests_properties(${apart} PROPERTIES SKIP_RETURN_CODE 77)
        foreach(property TIMEOUT ENVIRONMENT LABELS RESOURCE_LOCK)
            if(value_${property})
                set_tests_properties(${apart} PROPERTIES ${property} "${value_${property}}")
            endif()
        endforeach()
        if(A_ROOT)
            set_property(TEST ${apart} APPEND PROPERTY LABELS root)
        endif()
    endforeach()
endfunction()

# orvane_add_translations(<target> <prefix> <ts files...> [QT_TEXTS] [ALSO_FROM <folders...>])
# Compiles the .ts files to .qm at build time and builds them into the target's
# resources under :/<prefix>/<name>.qm. A target may call it once per prefix.
# The catalogues hold the English texts of the sources in the calling folder and in the
# ALSO_FROM folders; tests/resources checks that every text in them has its English entry.
# QT_TEXTS marks catalogues of Qt's own texts, which hold no texts of these sources.
function(orvane_add_translations target prefix)
    cmake_parse_arguments(T "QT_TEXTS" "" "ALSO_FROM" ${ARGN})
    set(ts_files ${T_UNPARSED_ARGUMENTS})
    set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/i18n)
    qt5_add_translation(qm_files ${ts_files})
    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_${prefix}.qrc)
    set(body "<RCC>\n  <qresource prefix=\"/${prefix}\">\n")
    foreach(qm ${qm_files})
        get_filename_component(qm_name ${qm} NAME)
        string(APPEND body "    <file alias=\"${qm_name}\">${qm}</file>\n")
    endforeach()
    string(APPEND body "  </qresource>\n</RCC>\n")
    file(CONFIGURE OUTPUT ${qrc} CONTENT "${body}")
    set_source_files_properties(${qrc} PROPERTIES SKIP_AUTORCC ON)
    qt5_add_resources(rcc_sources ${qrc})
    # Every resource source defines the same file-local names.
    set_source_files_properties(${rcc_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_sources(${target} PRIVATE ${rcc_sources} ${qm_files})
    if(NOT T_QT_TEXTS)
        set(folders ${CMAKE_CURRENT_SOURCE_DIR})
        foreach(folder ${T_ALSO_FROM})
            get_filename_component(folder ${folder} ABSOLUTE)
            list(APPEND folders ${folder})
        endforeach()
        string(REPLACE ";" "|" folders "${folders}")
        foreach(ts ${ts_files})
            set_property(GLOBAL APPEND PROPERTY ORVANE_CATALOGUES "${ts}=${folders}")
        endforeach()
    endif()
endfunction()

# Stops the configure unless the compiler builds libFuzzer targets (clang with libclang-rt).
function(orvane_check_libfuzzer)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
    check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }
]] ORVANE_HAVE_LIBFUZZER)
    if(NOT ORVANE_HAVE_LIBFUZZER)
        message(FATAL_ERROR "ORVANE_FUZZ_TARGETS needs a compiler with libFuzzer (clang with libclang-rt)")
    endif()
endfunction()

# orvane_add_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...])
# A libFuzzer program of the sanitizer build, which instruments every source given here for
# coverage; SOURCES are the harness and the code it examines, so that the fuzzer is guided by
# that code alone. The sanitizers come with the build's flags.
function(orvane_add_fuzz_target name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()

# Reading Qt's headers is most of a compile at low optimisation: the larger libraries read
# them once, from a precompiled header of their own.
function(orvane_precompile_qt)
    foreach(target utilbase periphview plotkit orvane_record orvane_engine orvane_varwin orvane_capture)
        if(TARGET ${target})
            target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets>)
        endif()
    endforeach()
    foreach(target orvane_link orvane_mcp_service)
        if(TARGET ${target})
            target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets> <QtNetwork/QtNetwork>)
        endif()
    endforeach()
    foreach(target netlisten probenet symreader)
        if(TARGET ${target})
            target_precompile_headers(${target} PRIVATE <QtCore/QtCore>)
        endif()
    endforeach()
endfunction()

# Appends to the list <out> the build-system targets defined in <folder> and its subfolders.
function(_orvane_folder_targets out folder)
    get_property(_folder_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND ${out} ${_folder_targets})
    get_property(_subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(_subfolder ${_subfolders})
        _orvane_folder_targets(${out} ${_subfolder})
    endforeach()
    set(${out} ${${out}} PARENT_SCOPE)
endfunction()

# orvane_unity_build(<folder>...)
# The libraries whose sources lie in those folders compile in unity batches of
# ORVANE_UNITY_BATCH_SIZE sources: each batch reads the Qt headers once for all its sources. The
# sources of a library share batches, so their file-local names (anonymous namespaces, static
# functions and variables) are distinct within a library, and none opens a namespace with a
# using-directive at file scope.
function(orvane_unity_build)
    set(targets)
    _orvane_folder_targets(targets ${CMAKE_SOURCE_DIR})
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
            continue()
        endif()
        foreach(folder ${ARGN})
            cmake_path(IS_PREFIX folder ${source_dir} NORMALIZE inside)
            if(inside)
                set_target_properties(${target} PROPERTIES
                    UNITY_BUILD ON
                    UNITY_BUILD_MODE BATCH
                    UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH_SIZE})
                break()
            endif()
        endforeach()
    endforeach()
endfunction()

# Appends to the list <out> the targets whose usage requirements (macros, include folders)
# <target> takes: those it links and, through them, those they link publicly, each once.
function(_orvane_linked_targets out target)
    set(seen ${${out}})
    get_target_property(pending ${target} LINK_LIBRARIES)
    list(LENGTH pending count)
    while(count GREATER 0)
        list(POP_FRONT pending current)
        list(LENGTH pending count)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(NOT interface)
            continue()
        endif()
        foreach(link ${interface})
            # A private link of a static library (LINK_ONLY) brings no usage requirements.
            if(NOT link MATCHES "^\\$<LINK_ONLY:")
                list(APPEND pending ${link})
            endif()
        endforeach()
        list(LENGTH pending count)
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The test programs with widgets and a network (most of them) read the Qt headers their sources
# share from one precompiled header. Only those: QTest's header differs with the Qt modules a
# program links, and GCC uses a precompiled header only where every macro defined when it was
# made is defined alike. So it is made in a program of its own that has the macros all of them
# have and no other. The generated moc sources, most of them empty, have no use for it.
function(orvane_precompile_tests)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    set(donor orvane_test_pch)
    set(source ${CMAKE_BINARY_DIR}/${donor}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main()\n{\n    return 0;\n}\n")
    add_executable(${donor} ${source})
    target_link_libraries(${donor} PRIVATE Qt5::Test Qt5::Core Qt5::Widgets Qt5::Network)
    target_compile_options(${donor} PRIVATE $<$<CONFIG:Release>:-O1>)
    target_precompile_headers(${donor} PRIVATE
        <QTest> <QSignalSpy> <QTemporaryDir> <QElapsedTimer> <QFile> <QDir>
        <QRegularExpression> <QJsonDocument> <QJsonObject> <QJsonArray>
        <QApplication> <QLineEdit> <QPushButton> <QComboBox> <QLabel>)
    get_property(tests GLOBAL PROPERTY ORVANE_TESTS)
    foreach(test ${tests})
        set(linked)
        _orvane_linked_targets(linked ${test})
        if(NOT (Qt5::Widgets IN_LIST linked AND Qt5::Network IN_LIST linked))
            continue()
        endif()
        target_precompile_headers(${test} REUSE_FROM ${donor})
        get_target_property(binary_dir ${test} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${test}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${test} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
endfunction()

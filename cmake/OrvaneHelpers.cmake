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

# orvane_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [ENV ...])
# A Qt Test executable registered with CTest; it always runs headless.
function(orvane_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Core ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Sanitizer builds run several times slower (scripts/sanitize.sh sets the factor).
    if(ORVANE_TEST_TIMEOUT_FACTOR)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${ORVANE_TEST_TIMEOUT_FACTOR}")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false;${T_ENV}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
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

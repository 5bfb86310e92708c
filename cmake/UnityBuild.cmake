# Unity builds: most of a translation unit's cost here is the framework's headers, so the
# system's own sources and the tests are compiled in batches that parse them once. The
# framework's module sources are single translation units already and stay out of the batches.
option (VESK_UNITY_BUILD "Compile the project's own sources in batches" ON)
set (VESK_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

function (vesk_unity_build target)
    if (NOT VESK_UNITY_BUILD)
        return()
    endif()

    set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_UNITY_BATCH_SIZE})

    file (GLOB framework_sources "${JUCE_MODULES_DIR}/*/juce_*.cpp" "${JUCE_MODULES_DIR}/*/juce_*.c")
    get_target_property (sources ${target} SOURCES)
    get_target_property (source_dir ${target} SOURCE_DIR)
    set (standalone_sources ${framework_sources})
    foreach (source IN LISTS sources)
        if (source MATCHES "JuceLibraryCode" OR source MATCHES "^${JUCE_MODULES_DIR}")
            list (APPEND standalone_sources "${source}")
        elseif (source MATCHES "\\.(cpp|cc|cxx)$")
            # The X11 headers define macros (None, Status, Bool...) that break every framework
            # header after them, so a source that includes them stays on its own.
            get_filename_component (path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            file (STRINGS "${path}" x11_lines REGEX "#include <X11/|INCLUDE_XHEADERS|support/TestEnvironment.h")
            if (x11_lines)
                list (APPEND standalone_sources "${source}")
            endif()
        endif()
    endforeach()
    set_source_files_properties (${standalone_sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

    # Fixtures in anonymous namespaces are fine in a source file; GCC only warns because a batch
    # includes them.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options (${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

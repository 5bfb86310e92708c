# The framework, from Debian's package, with the few faults that matter here mended: its
# modules are copied into the build folder and the patches of cmake/juce-patches applied to
# the copy, and every module target is made from the copy. This does what the package's
# JUCEConfig.cmake does, for that folder.
#
# A patch must apply exactly (no fuzz): a hunk whose surrounding code changed in a new package
# fails the configure instead of landing where it may no longer mend anything. The copy is made
# again whenever a patch or the package changes: the framework version its modules declare, the
# Debian package and version that installed them, or the content of any file a patch touches.
find_path (VESK_JUCE_CMAKE_DIR JUCEConfig.cmake
    PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake" /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-7.0.5
    NO_DEFAULT_PATH
    REQUIRED)
set (VESK_JUCE_PACKAGE_MODULES "/usr/share/juce/modules" CACHE PATH "The framework's modules as the package installs them")
find_program (PATCH_PROGRAM patch REQUIRED)
find_program (VESK_DPKG_QUERY dpkg-query)

file (GLOB vesk_juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list (SORT vesk_juce_patches)

# The framework version, from the module declaration of juce_core.
set (vesk_juce_core_header "${VESK_JUCE_PACKAGE_MODULES}/juce_core/juce_core.h")

if (NOT EXISTS "${vesk_juce_core_header}")
    message (FATAL_ERROR "The framework's modules are not in ${VESK_JUCE_PACKAGE_MODULES} (no juce_core/juce_core.h there)")
endif()

file (STRINGS "${vesk_juce_core_header}" vesk_juce_version REGEX "^[ \t]*version:" LIMIT_COUNT 1)
string (REGEX REPLACE "^[ \t]*version:[ \t]*" "" vesk_juce_version "${vesk_juce_version}")

# The package that installed the modules, and its version (none when no package did).
set (vesk_juce_package "none")
set (vesk_juce_package_depends "")

if (VESK_DPKG_QUERY)
    execute_process (COMMAND "${VESK_DPKG_QUERY}" -S "${vesk_juce_core_header}"
        RESULT_VARIABLE result OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)

    if (result EQUAL 0 AND owner MATCHES "^([^:, ]+)[^:]*:")
        set (package_name "${CMAKE_MATCH_1}")
        execute_process (COMMAND "${VESK_DPKG_QUERY}" -W "-f=\${Version}" "${package_name}"
            RESULT_VARIABLE result OUTPUT_VARIABLE package_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)

        if (result EQUAL 0)
            set (vesk_juce_package "${package_name} ${package_version}")
        endif()

        # dpkg writes the package's file list again whenever it installs the package: a new
        # version makes the next build configure again.
        if (EXISTS "/var/lib/dpkg/info/${package_name}.list")
            set (vesk_juce_package_depends "/var/lib/dpkg/info/${package_name}.list")
        endif()
    endif()
endif()

# The files the patches touch (their "+++ b/<path>" lines, relative to the modules folder).
set (vesk_juce_patched_files "")

foreach (patch IN LISTS vesk_juce_patches)
    file (STRINGS "${patch}" targets REGEX "^\\+\\+\\+ ")

    foreach (target IN LISTS targets)
        string (REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t ]+).*$" "\\1" target "${target}")
        list (APPEND vesk_juce_patched_files "${target}")
    endforeach()
endforeach()

list (REMOVE_DUPLICATES vesk_juce_patched_files)
list (SORT vesk_juce_patched_files)

set (vesk_juce_stamp_text "modules ${VESK_JUCE_PACKAGE_MODULES}\nframework ${vesk_juce_version}\npackage ${vesk_juce_package}\n")

foreach (target IN LISTS vesk_juce_patched_files)
    if (NOT EXISTS "${VESK_JUCE_PACKAGE_MODULES}/${target}")
        message (FATAL_ERROR "A framework patch changes ${target}, which the modules in ${VESK_JUCE_PACKAGE_MODULES} "
                             "(JUCE ${vesk_juce_version}, package ${vesk_juce_package}) do not have: update or drop that patch.")
    endif()

    file (SHA256 "${VESK_JUCE_PACKAGE_MODULES}/${target}" hash)
    string (APPEND vesk_juce_stamp_text "file ${target} ${hash}\n")
endforeach()

foreach (patch IN LISTS vesk_juce_patches)
    file (SHA256 "${patch}" hash)
    get_filename_component (name "${patch}" NAME)
    string (APPEND vesk_juce_stamp_text "patch ${name} ${hash}\n")
endforeach()

list (TRANSFORM vesk_juce_patched_files PREPEND "${VESK_JUCE_PACKAGE_MODULES}/" OUTPUT_VARIABLE vesk_juce_patched_paths)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vesk_juce_patches} "${vesk_juce_core_header}"
    ${vesk_juce_patched_paths} ${vesk_juce_package_depends})

set (vesk_juce_copy "${CMAKE_BINARY_DIR}/juce")
set (vesk_juce_stamp "")

if (EXISTS "${vesk_juce_copy}/stamp")
    file (READ "${vesk_juce_copy}/stamp" vesk_juce_stamp)
endif()

if (NOT vesk_juce_stamp STREQUAL vesk_juce_stamp_text)
    message (STATUS "Copying and patching the framework's modules (JUCE ${vesk_juce_version}, package ${vesk_juce_package})")
    file (REMOVE_RECURSE "${vesk_juce_copy}")
    file (COPY "${VESK_JUCE_PACKAGE_MODULES}/" DESTINATION "${vesk_juce_copy}/modules")

    foreach (patch IN LISTS vesk_juce_patches)
        execute_process (COMMAND "${PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                                 --reject-file=- -i "${patch}"
            WORKING_DIRECTORY "${vesk_juce_copy}/modules"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            get_filename_component (name "${patch}" NAME)
            message (FATAL_ERROR "The framework patch ${name} does not apply exactly to the modules in "
                                 "${VESK_JUCE_PACKAGE_MODULES} (JUCE ${vesk_juce_version}, package ${vesk_juce_package}): "
                                 "the code it changes, or the code around it, is no longer as the patch has it. "
                                 "Look at what the package changed there, then update the patch, or drop it if the "
                                 "package mends the fault itself.\n${output}")
        endif()
    endforeach()

    file (WRITE "${vesk_juce_copy}/stamp" "${vesk_juce_stamp_text}")
endif()

include ("${VESK_JUCE_CMAKE_DIR}/LV2_HELPER.cmake")

if (NOT TARGET juce::juceaide)
    add_executable (juce::juceaide IMPORTED)
    set_target_properties (juce::juceaide PROPERTIES
        IMPORTED_LOCATION "${VESK_JUCE_CMAKE_DIR}/../../juce/juceaide")
endif()

set (JUCE_MODULES_DIR "${vesk_juce_copy}/modules" CACHE INTERNAL "The path to JUCE modules")
include ("${VESK_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include ("${VESK_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

foreach (module
        juce_analytics juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
        juce_audio_processors juce_audio_utils juce_box2d juce_core juce_cryptography juce_data_structures
        juce_dsp juce_events juce_graphics juce_gui_basics juce_gui_extra juce_opengl juce_osc
        juce_product_unlocking juce_video)
    juce_add_module ("${JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# The framework, from Debian's package, with the few faults that matter here mended: its
# modules are copied into the build folder and the patches of cmake/juce-patches applied to
# the copy (again whenever a patch or the package changes), and every module target is made
# from the copy. This does what the package's JUCEConfig.cmake does, for that folder.
find_path (VESK_JUCE_CMAKE_DIR JUCEConfig.cmake
    PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake" /usr/lib/cmake /usr/local/lib/cmake
    PATH_SUFFIXES JUCE-7.0.5
    NO_DEFAULT_PATH
    REQUIRED)
set (VESK_JUCE_PACKAGE_MODULES "/usr/share/juce/modules")
find_program (PATCH_PROGRAM patch REQUIRED)

file (GLOB vesk_juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list (SORT vesk_juce_patches)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vesk_juce_patches}
    "${VESK_JUCE_PACKAGE_MODULES}/juce_core/juce_core.h")

set (vesk_juce_copy "${CMAKE_BINARY_DIR}/juce")
set (vesk_juce_stamp_text "${VESK_JUCE_PACKAGE_MODULES}")
file (TIMESTAMP "${VESK_JUCE_PACKAGE_MODULES}/juce_core/juce_core.h" vesk_package_time)
string (APPEND vesk_juce_stamp_text " ${vesk_package_time}")
foreach (patch IN LISTS vesk_juce_patches)
    file (SHA256 "${patch}" hash)
    string (APPEND vesk_juce_stamp_text " ${hash}")
endforeach()

set (vesk_juce_stamp "")
if (EXISTS "${vesk_juce_copy}/stamp")
    file (READ "${vesk_juce_copy}/stamp" vesk_juce_stamp)
endif()

if (NOT vesk_juce_stamp STREQUAL vesk_juce_stamp_text)
    message (STATUS "Copying and patching the framework's modules")
    file (REMOVE_RECURSE "${vesk_juce_copy}")
    file (COPY "${VESK_JUCE_PACKAGE_MODULES}" DESTINATION "${vesk_juce_copy}")

    foreach (patch IN LISTS vesk_juce_patches)
        execute_process (COMMAND "${PATCH_PROGRAM}" -p1 --forward --batch --quiet -i "${patch}"
            WORKING_DIRECTORY "${vesk_juce_copy}/modules"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "The framework patch ${patch} does not apply:\n${output}")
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

# The project's own code compiles without warnings under the framework's recommended flags,
# which every target gets through the shared-code library. VESK_WARNINGS_AS_ERRORS makes that a
# rule, as the test command does: a warning in one of the project's own sources fails the build.
# The framework's module sources, compiled into the same targets, and the code its tools
# generate keep their warnings as warnings: they are not ours to mend, and a new package may
# bring new ones.
option (VESK_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own sources" OFF)

# The folder and every folder below it that CMake knows.
function (vesk_directories_below directory result)
    set (all "${directory}")
    get_property (subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)

    foreach (subdirectory IN LISTS subdirectories)
        vesk_directories_below ("${subdirectory}" below)
        list (APPEND all ${below})
    endforeach()

    set (${result} ${all} PARENT_SCOPE)
endfunction()

# Called once every target is made.
function (vesk_own_warnings_as_errors)
    if (NOT VESK_WARNINGS_AS_ERRORS)
        return()
    endif()

    file (GLOB_RECURSE framework_sources "${JUCE_MODULES_DIR}/*.c" "${JUCE_MODULES_DIR}/*.cpp")
    vesk_directories_below ("${PROJECT_SOURCE_DIR}" directories)

    foreach (directory IN LISTS directories)
        get_property (targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
        set (generated_sources "")

        foreach (target IN LISTS targets)
            get_target_property (type ${target} TYPE)

            if (type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                target_compile_options (${target} PRIVATE -Werror)
                get_target_property (sources ${target} SOURCES)
                list (FILTER sources INCLUDE REGEX "/JuceLibraryCode/")
                list (APPEND generated_sources ${sources})
            endif()
        endforeach()

        # A source's own options come after its target's on the command line.
        set_property (SOURCE ${framework_sources} ${generated_sources} DIRECTORY "${directory}"
            APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
    endforeach()
endfunction()

# Sanitizer builds apply to every target, the framework included, so that reports are complete.
# They are optimised lightly (-O1 after the build type's level): they exist to find faults, and
# full optimisation under instrumentation nearly doubles their compile time.
if (VESK_SANITIZE STREQUAL "address")
    add_compile_options (-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
elseif (VESK_SANITIZE STREQUAL "thread")
    add_compile_options (-O1 -fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (NOT VESK_SANITIZE STREQUAL "")
    message (FATAL_ERROR "VESK_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Test executables and the built files they are given. A test source knows
# a fixture by one name, the table's, whatever executable it is built into:
# <NAME>_FILE its path, <NAME>_FILE_NAME its file name alone, <NAME>_DIR its
# folder. Naming a target as a fixture also builds it before the test.
set(TARN_TEST_FIXTURE_NAMES
    TarnCfgRemPlugin TARNCFGREMPLUGIN
    TarnCfg TARNCFG
    TarnCfgOfTheHost HOSTS_TARNCFG
    TarnCfgLackingHideRemView LACKING_TARNCFG
    plugin-host PLUGIN_HOST
    plugin-host-child-program CHILD_PROGRAM
    kelvo-host-standin HOST_STANDIN
    MutationSubject MUTATION_SUBJECT
    moc-built-release MOC_BUILT_RELEASE
    moc-built-debug MOC_BUILT_DEBUG
    plugin-release-form PLUGIN_RELEASE_FORM
    plugin-debug-form PLUGIN_DEBUG_FORM
    OtherInterfacePlugin OTHER_INTERFACE_PLUGIN
    MissingDependencyPlugin MISSING_DEPENDENCY_PLUGIN
    FixtureDependency FIXTURE_DEPENDENCY
    FixtureDependencyToo FIXTURE_DEPENDENCY_TOO
    ChainPlugin CHAIN_PLUGIN
    ChainMiddle CHAIN_MIDDLE
    ChainLeaf CHAIN_LEAF
    NoInstancePlugin NO_INSTANCE_PLUGIN
    FixtureObject RELOCATABLE_OBJECT
    crash-plugin CRASHING_PLUGIN
    hang-plugin HANGING_PLUGIN
    print-plugin PRINTING_PLUGIN
    close-stdout-plugin STDOUT_CLOSING_PLUGIN
    flood-plugin FLOODING_PLUGIN
    marker-plugin MARKING_PLUGIN
    nothrow-plugin NOTHROW_PLUGIN
    catch-plugin CATCHING_PLUGIN
    grow-plugin GROWING_PLUGIN
    throw-plugin THROWING_PLUGIN
    fork-plugin FORKING_PLUGIN
    allocate-plugin ALLOCATING_PLUGIN
    spin-plugin SPINNING_PLUGIN
    close-fds-plugin DESCRIPTOR_CLOSING_PLUGIN
    close-all-fds-plugin ALL_DESCRIPTORS_CLOSING_PLUGIN
    VersionedPlugin VERSIONED_PLUGIN
    VersionedV1Plugin OLDER_VERSIONED_PLUGIN
    VersionedV1 OLDER_VERSIONED
    VersionedV2 NEWER_VERSIONED
    VersionedV1AddressPlugin OLDER_VERSIONED_ADDRESS_PLUGIN
    VersionlessLibrary VERSIONLESS
    LazyLibrary-lacking LAZY_LACKING
    lazy-call-plugin LAZY_CALL_PLUGIN
    lazy-call-now-plugin LAZY_CALL_NOW_PLUGIN
    lazy-address-plugin LAZY_ADDRESS_PLUGIN
    lazy-data-plugin LAZY_DATA_PLUGIN
    Qt5::Core QT_CORE
    Qt5::Gui QT_GUI
    Qt5::Widgets QT_WIDGETS)

# The table's name for `target`, in `out`.
function(tarn_fixture_name target out)
    list(FIND TARN_TEST_FIXTURE_NAMES "${target}" at)
    math(EXPR odd "${at} % 2")
    if(at LESS 0 OR odd)
        message(FATAL_ERROR "${target} is no fixture of the tests: name it in TARN_TEST_FIXTURE_NAMES")
    endif()
    math(EXPR at "${at} + 1")
    list(GET TARN_TEST_FIXTURE_NAMES ${at} name)
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# tarn_test_sources(<executable> [SOURCES <file>...] [LIBRARIES <library>...]
#     [FIXTURES <target>...] [FIXTURE_NAMES <target>...] [FIXTURE_DIRS <target>...]
#     [DEPENDS <target>...] [DEFINITIONS <definition>...])
# Adds to a test executable; DEPENDS is for what it finds by a definition of
# its own rather than the table's.
function(tarn_test_sources executable)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" ""
        "SOURCES;LIBRARIES;FIXTURES;FIXTURE_NAMES;FIXTURE_DIRS;DEPENDS;DEFINITIONS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tarn_test_sources: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(arg_SOURCES)
        target_sources(${executable} PRIVATE ${arg_SOURCES})
    endif()
    if(arg_LIBRARIES)
        target_link_libraries(${executable} PRIVATE ${arg_LIBRARIES})
    endif()
    set(definitions ${arg_DEFINITIONS})
    set(depends ${arg_DEPENDS})
    foreach(target IN LISTS arg_FIXTURES)
        tarn_fixture_name(${target} name)
        get_target_property(type ${target} TYPE)
        # An object library is no one file: its objects are listed instead.
        if(type STREQUAL "OBJECT_LIBRARY")
            list(APPEND definitions "${name}_FILE=\"$<TARGET_OBJECTS:${target}>\"")
        else()
            list(APPEND definitions "${name}_FILE=\"$<TARGET_FILE:${target}>\"")
        endif()
        list(APPEND depends ${target})
    endforeach()
    foreach(target IN LISTS arg_FIXTURE_NAMES)
        tarn_fixture_name(${target} name)
        list(APPEND definitions "${name}_FILE_NAME=\"$<TARGET_FILE_NAME:${target}>\"")
        list(APPEND depends ${target})
    endforeach()
    foreach(target IN LISTS arg_FIXTURE_DIRS)
        tarn_fixture_name(${target} name)
        list(APPEND definitions "${name}_DIR=\"$<TARGET_FILE_DIR:${target}>\"")
        list(APPEND depends ${target})
    endforeach()
    if(definitions)
        target_compile_definitions(${executable} PRIVATE ${definitions})
    endif()
    # An imported target (Qt's) is built by no one here.
    foreach(target IN LISTS depends)
        get_target_property(imported ${target} IMPORTED)
        if(NOT imported)
            add_dependencies(${executable} ${target})
        endif()
    endforeach()
endfunction()

# tarn_test_executable(<executable> <the arguments of tarn_test_sources>)
function(tarn_test_executable executable)
    add_executable(${executable})
    tarn_test_sources(${executable} ${ARGN})
endfunction()

# Each fixture's file, as a list for a script.
function(tarn_fixture_files out)
    set(files)
    foreach(target IN LISTS ARGN)
        list(APPEND files "$<TARGET_FILE:${target}>")
    endforeach()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

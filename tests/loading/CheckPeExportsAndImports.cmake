# What the built DLL shows Windows' loader, read with objdump -p: the file
# is TarnCfgRemPlugin.dll; it exports the two entry points under their plain
# names and the class with its members, and nothing else; it imports Qt Core,
# TarnCfg (each function by its plain name), the system and the compiler's
# runtime, and never Qt Gui or Qt Widgets.
#
#   cmake -DOBJDUMP=... -DPLUGIN=... -DINTERFACE_CONTRACT=... -DTARNCFG_CONTRACT=... -P this

cmake_policy(VERSION 3.16)

get_filename_component(name "${PLUGIN}" NAME)
if(NOT name STREQUAL "TarnCfgRemPlugin.dll")
    message(SEND_ERROR "the plugin file is ${name}, not TarnCfgRemPlugin.dll")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${PLUGIN}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PLUGIN} failed")
endif()
string(REPLACE "\r" "" dump "${dump}")
# Brackets and semicolons mean something in a CMake list; the listing's own
# become angle brackets and commas.
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# Walk the listing: "<Ordinal/Name Pointer> Table" rows are the exports;
# "DLL Name:" opens each imported DLL, followed by its imported names.
set(exports "")
set(dlls "")
set(section "")
set(dll "")
foreach(line IN LISTS lines)
    if(line MATCHES "^<Ordinal/Name Pointer> Table")
        set(section exports)
    elseif(line MATCHES "^The Import Tables")
        set(section imports)
    elseif(line MATCHES "^The (Function Table|Relocation|Export)|^PE File Base Relocations")
        set(section "")
    elseif(section STREQUAL "exports" AND line MATCHES "^[ \t]+< *[0-9]+> ([^ \t]+)$")
        list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "imports" AND line MATCHES "DLL Name: (.+)$")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        string(MAKE_C_IDENTIFIER "${dll}" dll_id)
        list(APPEND dlls "${dll}")
        set(imports_${dll_id} "")
    elseif(section STREQUAL "imports" AND dll AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([^ \t]+)")
        list(APPEND imports_${dll_id} "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT exports)
    message(FATAL_ERROR "${OBJDUMP} -p lists no exported names for ${PLUGIN}")
endif()

# Exports: the entry points, and GCC's names for the class's members, thunks,
# virtual tables and type information. Nothing else.
foreach(symbol IN LISTS exports)
    if(symbol MATCHES "^(qt_plugin_instance|qt_plugin_query_metadata)$")
        continue()
    endif()
    if(NOT symbol MATCHES "^_Z(Thn?[0-9]+_)?(NK?|TV|TI|TS)16TarnCfgRemPlugin")
        message(SEND_ERROR "stray export: ${symbol}")
    endif()
endforeach()

# The names, read from the contract's X-macro rows.
include(${CMAKE_CURRENT_LIST_DIR}/../contract/ContractNames.cmake)
tarn_contract_names("${INTERFACE_CONTRACT}" OP operations)
list(LENGTH operations count)
if(NOT count EQUAL 22)
    message(FATAL_ERROR "read ${count} operations from ${INTERFACE_CONTRACT}, expected 22")
endif()
# tr and trUtf8 are inline in Q_OBJECT; MinGW does not export inline members
# of an exported class (MSVC does).
set(members TarnCfgRemPlugin metaObject qt_metacast qt_metacall qt_static_metacall
    staticMetaObject ${operations})
foreach(member IN LISTS members)
    string(LENGTH "${member}" length)
    if(member STREQUAL "TarnCfgRemPlugin")
        set(pattern "^_ZN16TarnCfgRemPluginC[12]Ev$")
    else()
        set(pattern "^_ZN[K]?16TarnCfgRemPlugin${length}${member}E")
    endif()
    set(found "")
    foreach(symbol IN LISTS exports)
        if(symbol MATCHES "${pattern}")
            list(APPEND found "${symbol}")
        endif()
    endforeach()
    if(NOT found)
        message(SEND_ERROR "missing export: TarnCfgRemPlugin::${member}")
    endif()
endforeach()
foreach(required _ZN16TarnCfgRemPluginD0Ev _ZN16TarnCfgRemPluginD1Ev _ZTV16TarnCfgRemPlugin
        qt_plugin_instance qt_plugin_query_metadata)
    if(NOT required IN_LIST exports)
        message(SEND_ERROR "missing export: ${required}")
    endif()
endforeach()

# Imports: Qt Core and TarnCfg are needed; Qt Gui and Widgets never are.
foreach(required qt5core.dll tarncfg.dll)
    if(NOT required IN_LIST dlls)
        message(SEND_ERROR "does not import ${required}; imports: ${dlls}")
    endif()
endforeach()
foreach(dll IN LISTS dlls)
    if(dll MATCHES "^(qt5core|tarncfg|kernel32|msvcrt|user32|libgcc_s_[a-z0-9_-]+|libstdc\\+\\+-6|libwinpthread-1)\\.dll$"
       OR dll MATCHES "^api-ms-win-")
        continue()
    endif()
    message(SEND_ERROR "imports ${dll}: only Qt Core, TarnCfg, the system and the compiler's runtime may be")
endforeach()

# TarnCfg's functions are bound by their plain names.
tarn_contract_names("${TARNCFG_CONTRACT}" FN functions)
list(LENGTH functions count)
if(NOT count EQUAL 19)
    message(FATAL_ERROR "read ${count} TarnCfg functions from ${TARNCFG_CONTRACT}, expected 19")
endif()
foreach(function IN LISTS functions)
    if(NOT function IN_LIST imports_tarncfg_dll)
        message(SEND_ERROR "${function} is not imported from TarnCfg.dll by its plain name")
    endif()
endforeach()
message(STATUS "${PLUGIN}: the class and its 22 operations exported, imports ${dlls}")

# The plugin's binary contract in MSVC's ABI, read from the DLL as Windows'
# loader and the host's compiler see it:
# - the export table is exactly the 35 names an MSVC build of the class
#   gives, each decorated as the interface header fixes it;
# - the interface's virtual table has 23 slots: the deleting destructor's
#   thunk, then the 22 operations in the header's order (read through the
#   table's relocations);
# - TarnCfg's 19 functions are imported by their plain names, and nothing
#   beyond Qt Core, TarnCfg, the kit's runtime and KERNEL32 is imported;
# - the .qtmetad section holds what moc writes for this class, this kit;
# - built as MSVC 2013 builds (RUNTIME 2013), the plugin's objects reference
#   no helper of thread-safe local statics, which 2013 does not have, and
#   the DLL has no thread-local storage, whose only user those are.
#
#   cmake -DREADOBJ= -DOBJDUMP= -DNM= -DPLUGIN= -DPLUGIN_OBJECTS= -DMOC_ORACLE=
#         -DRUNTIME=2015|2013 -DINTERFACE_CONTRACT= -DTARNCFG_CONTRACT= -P this
cmake_policy(VERSION 3.16)

function(run out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command} failed: ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The contract's rows, in the header's order.
include(${CMAKE_CURRENT_LIST_DIR}/../contract/ContractNames.cmake)
tarn_contract_names("${INTERFACE_CONTRACT}" OP operations)
tarn_contract_names("${TARNCFG_CONTRACT}" FN tarncfg_functions)

# MSVC's decoration of each operation: U = public virtual, AE/BE = __thiscall
# non-const/const, _N = bool, J = long, H = int, I = unsigned int, PAX =
# void*, ABU...@ = a reference to a struct (V would be a class), P6G = a
# __stdcall function pointer (P6A would be __cdecl).
set(decorated
    "?GetPluginID@TarnCfgRemPlugin@@UBE?AVQString@@XZ"
    "?GetShowName@TarnCfgRemPlugin@@UBE?AVQString@@XZ"
    "?GetShowDescription@TarnCfgRemPlugin@@UBE?AVQString@@XZ"
    "?GetShowIcon@TarnCfgRemPlugin@@UBE?AVQPixmap@@XZ"
    "?SetUserID@TarnCfgRemPlugin@@UAE_NJ@Z"
    "?SetLanguage@TarnCfgRemPlugin@@UAE_NH@Z"
    "?SetTreePoint@TarnCfgRemPlugin@@UAE_NPAX@Z"
    "?SetParent@TarnCfgRemPlugin@@UAE_NPAVQWidget@@@Z"
    "?SetExplainationWnd@TarnCfgRemPlugin@@UAE_NPAX@Z"
    "?SetPlayProperty@TarnCfgRemPlugin@@UAE_NABUtagRemPlayConfigIn@Kelvo@@@Z"
    "?SetPluginParam@TarnCfgRemPlugin@@UAE_NHPAXI@Z"
    "?InitLibarary@TarnCfgRemPlugin@@UAE_NXZ"
    "?BeShow@TarnCfgRemPlugin@@UAE_NXZ"
    "?GetNodes@TarnCfgRemPlugin@@UAE_NAAV?$QMap@VQString@@V1@@@@Z"
    "?LocateToNode@TarnCfgRemPlugin@@UAE_NVQString@@H@Z"
    "?ShowOnlyOneNode@TarnCfgRemPlugin@@UAE_NVQString@@H@Z"
    "?ShowView@TarnCfgRemPlugin@@UAE_NXZ"
    "?CanClose@TarnCfgRemPlugin@@UAE_NXZ"
    "?CloseStream@TarnCfgRemPlugin@@UAE_NXZ"
    "?HideView@TarnCfgRemPlugin@@UAE_NXZ"
    "?UninitLibarary@TarnCfgRemPlugin@@UAEXXZ"
    "?RemSetTarnCallBack@TarnCfgRemPlugin@@UAE_NP6GXPAX0JH@Z0@Z")
list(LENGTH operations operation_count)
list(LENGTH decorated decorated_count)
if(NOT operation_count EQUAL 22 OR NOT decorated_count EQUAL 22)
    message(FATAL_ERROR "22 operations expected: ${operation_count} in the contract, ${decorated_count} here")
endif()
set(interface_table "??_7TarnCfgRemPlugin@@6BIpluginInterfaceAPI@Kelvo@@@")
set(expected_exports qt_plugin_instance qt_plugin_query_metadata
    "??0TarnCfgRemPlugin@@QAE@XZ" "??1TarnCfgRemPlugin@@UAE@XZ"
    "${interface_table}" "??_7TarnCfgRemPlugin@@6BQObject@@@"
    ${decorated}
    "?metaObject@TarnCfgRemPlugin@@UBEPBUQMetaObject@@XZ"
    "?qt_metacast@TarnCfgRemPlugin@@UAEPAXPBD@Z"
    "?qt_metacall@TarnCfgRemPlugin@@UAEHW4Call@QMetaObject@@HPAPAX@Z"
    "?qt_static_metacall@TarnCfgRemPlugin@@CAXPAVQObject@@W4Call@QMetaObject@@HPAPAX@Z"
    "?staticMetaObject@TarnCfgRemPlugin@@2UQMetaObject@@B"
    "?tr@TarnCfgRemPlugin@@SA?AVQString@@PBD0H@Z"
    "?trUtf8@TarnCfgRemPlugin@@SA?AVQString@@PBD0H@Z")

# Exports: name -> RVA. A list separator in a name would split it: none of
# MSVC's names holds one.
run(dump ${READOBJ} --coff-exports "${PLUGIN}")
string(REGEX MATCHALL "Name: [^\n]+\n +RVA: 0x[0-9A-Fa-f]+" entries "${dump}")
set(exports "")
foreach(entry IN LISTS entries)
    string(REGEX MATCH "Name: ([^\n]+)\n +RVA: 0x([0-9A-Fa-f]+)" _ "${entry}")
    list(APPEND exports "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" id)
    math(EXPR rva_${id} "0x${CMAKE_MATCH_2}")
    # The linker folds identical functions (the three that answer true at
    # once): an address may carry several names.
    list(APPEND names_at_${rva_${id}} "${CMAKE_MATCH_1}")
endforeach()
set(sorted_exports ${exports})
set(sorted_expected ${expected_exports})
list(SORT sorted_exports)
list(SORT sorted_expected)
list(LENGTH exports export_count)
if(NOT sorted_exports STREQUAL sorted_expected)
    set(missing ${sorted_expected})
    list(REMOVE_ITEM missing ${sorted_exports})
    set(stray ${sorted_exports})
    list(REMOVE_ITEM stray ${sorted_expected})
    message(SEND_ERROR "the export table is not the 35 names (${export_count} exported)\n  missing: ${missing}\n  stray: ${stray}")
endif()

# The interface's table: 23 words from its RVA, each covered by a base
# relocation (an address the loader fixes up), each an address in the DLL.
run(headers ${READOBJ} --file-headers "${PLUGIN}")
string(REGEX MATCH "ImageBase: 0x([0-9A-Fa-f]+)" _ "${headers}")
math(EXPR image_base "0x${CMAKE_MATCH_1}")
string(MAKE_C_IDENTIFIER "${interface_table}" id)
set(table_rva ${rva_${id}})
run(relocations ${READOBJ} --coff-basereloc "${PLUGIN}")
# The table's bytes in the file: its section's raw data, at the offset the
# section header maps its RVA to.
run(sections ${READOBJ} --sections "${PLUGIN}")
string(REGEX MATCHALL "VirtualSize: 0x[0-9A-Fa-f]+\n +VirtualAddress: 0x[0-9A-Fa-f]+\n +RawDataSize: [0-9]+\n +PointerToRawData: 0x[0-9A-Fa-f]+" headers "${sections}")
set(table_offset "")
foreach(header IN LISTS headers)
    string(REGEX MATCH "VirtualSize: 0x([0-9A-Fa-f]+)\n +VirtualAddress: 0x([0-9A-Fa-f]+)\n +RawDataSize: [0-9]+\n +PointerToRawData: 0x([0-9A-Fa-f]+)" _ "${header}")
    math(EXPR section_start "0x${CMAKE_MATCH_2}")
    math(EXPR section_end "0x${CMAKE_MATCH_2} + 0x${CMAKE_MATCH_1}")
    if(table_rva GREATER_EQUAL section_start AND table_rva LESS section_end)
        math(EXPR table_offset "${table_rva} - ${section_start} + 0x${CMAKE_MATCH_3}")
    endif()
endforeach()
if(table_offset STREQUAL "")
    message(FATAL_ERROR "no section holds the interface's table (RVA ${table_rva})")
endif()
file(READ "${PLUGIN}" hex OFFSET ${table_offset} LIMIT 92 HEX)
foreach(slot RANGE 0 22)
    math(EXPR at "${slot} * 8")
    set(word "")
    foreach(byte 3 2 1 0) # little-endian
        math(EXPR pos "${at} + ${byte} * 2")
        string(SUBSTRING "${hex}" ${pos} 2 pair)
        string(APPEND word "${pair}")
    endforeach()
    math(EXPR target "0x${word} - ${image_base}")
    math(EXPR slot_rva "${table_rva} + ${slot} * 4" OUTPUT_FORMAT HEXADECIMAL)
    string(TOUPPER "${slot_rva}" slot_rva_upper)
    string(REPLACE "0X" "0x" slot_rva_upper "${slot_rva_upper}")
    if(NOT relocations MATCHES "Address: ${slot_rva_upper}\n")
        message(SEND_ERROR "slot ${slot} of the interface's table (RVA ${slot_rva}) has no base relocation")
    endif()
    if(slot EQUAL 0)
        # The deleting destructor's adjustor thunk, which MSVC does not export.
        if(DEFINED names_at_${target})
            message(SEND_ERROR "slot 0 of the interface's table is ${names_at_${target}}, not the destructor's thunk")
        endif()
        continue()
    endif()
    math(EXPR index "${slot} - 1")
    list(GET decorated ${index} wanted)
    if(NOT wanted IN_LIST names_at_${target})
        list(GET operations ${index} operation)
        message(SEND_ERROR "slot ${slot} of the interface's table is '${names_at_${target}}', not ${operation} (${wanted})")
    endif()
endforeach()

# Imports: TarnCfg's functions by their plain names, and no other DLL than
# Qt Core, TarnCfg, the kit's runtime and KERNEL32.
run(imports ${READOBJ} --coff-imports "${PLUGIN}")
string(REGEX MATCHALL "Name: [^\n]+|Symbol: [^\n]+" lines "${imports}")
set(dll "")
set(tarncfg_imports "")
foreach(line IN LISTS lines)
    if(line MATCHES "^Name: (.+)$")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        if(RUNTIME STREQUAL "2013")
            set(runtime_dll "^msvcr120\\.dll$")
        else()
            set(runtime_dll "^(vcruntime140\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
        endif()
        if(NOT dll MATCHES "^(qt5core|tarncfg|kernel32)\\.dll$" AND NOT dll MATCHES "${runtime_dll}")
            message(SEND_ERROR "imports ${dll}: only Qt Core, TarnCfg, the kit's runtime and KERNEL32 may be")
        endif()
    elseif(dll STREQUAL "tarncfg.dll" AND line MATCHES "^Symbol: ([^ ]+)")
        list(APPEND tarncfg_imports "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT tarncfg_imports)
set(sorted_functions ${tarncfg_functions})
list(SORT sorted_functions)
if(NOT tarncfg_imports STREQUAL sorted_functions)
    message(SEND_ERROR "TarnCfg's imports are not its 19 plain names:\n  imported: ${tarncfg_imports}\n  contract: ${sorted_functions}")
endif()

# .qtmetad: the name MSVC's linker gives .qtmetadata, and moc's bytes.
function(section_hex file out)
    run(dump ${OBJDUMP} -s -j .qtmetad "${file}")
    string(REGEX MATCHALL "\n [0-9a-f]+ [0-9a-f ]+" rows "${dump}")
    set(hex "")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "\n [0-9a-f]+ (([0-9a-f]+ ?)+)" _ "${row}")
        string(SUBSTRING "${CMAKE_MATCH_1}" 0 35 digits)
        string(REPLACE " " "" digits "${digits}")
        string(APPEND hex "${digits}")
    endforeach()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()
section_hex("${PLUGIN}" section_PLUGIN)
section_hex("${MOC_ORACLE}" section_MOC_ORACLE)
if(section_PLUGIN STREQUAL "")
    message(SEND_ERROR "${PLUGIN} has no .qtmetad section")
elseif(NOT section_PLUGIN STREQUAL section_MOC_ORACLE)
    message(SEND_ERROR ".qtmetad differs from moc's:\n  plugin: ${section_PLUGIN}\n  moc:    ${section_MOC_ORACLE}")
endif()

# MSVC 2015's guard of a local static calls _Init_thread_header and reads
# the thread's epoch through _tls_index; MSVC 2013 builds the static bare.
if(RUNTIME STREQUAL "2013")
    run(symbols ${NM} --undefined-only ${PLUGIN_OBJECTS})
    string(REGEX MATCHALL "[^\n ]*(_Init_thread_[a-z]+|_tls_index)" helpers "${symbols}")
    if(helpers)
        list(REMOVE_DUPLICATES helpers)
        message(SEND_ERROR "the MSVC 2013 plugin's objects reference thread-safe statics' helpers: ${helpers}")
    endif()
    run(file_headers ${READOBJ} --file-headers "${PLUGIN}")
    string(REGEX MATCH "TLSTableSize: 0x([0-9A-Fa-f]+)" _ "${file_headers}")
    set(tls_size "${CMAKE_MATCH_1}")
    if(NOT tls_size MATCHES "^0+$")
        message(SEND_ERROR "the MSVC 2013 plugin has thread-local storage (TLSTableSize 0x${tls_size})")
    endif()
endif()

string(LENGTH "${section_PLUGIN}" digits)
math(EXPR bytes "${digits} / 2")
message(STATUS "${export_count} exports; the interface's 23 slots; ${bytes} bytes of .qtmetad as moc's")

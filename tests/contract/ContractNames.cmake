# The names of a contract's X-macro rows, "OP(Name, signature)", in the
# order the contract lists them: for the scripts that read a built file
# against the contract.
function(tarn_contract_names file macro out)
    file(READ "${file}" text)
    string(REGEX MATCHALL "${macro}\\([A-Za-z]+," rows "${text}")
    list(TRANSFORM rows REPLACE "^${macro}\\(([A-Za-z]+),$" "\\1")
    set(${out} ${rows} PARENT_SCOPE)
endfunction()

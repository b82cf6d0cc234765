# The training signings of quillex.jar, run by the layout (archive.cmake) in TRAINING_DIR: a
# visible signing with a picture first (the run whose classes go in the application archive),
# an invisible certifying one, and a token signing when SoftHSM2 is installed (a token of its
# own, in a configuration of its own).
set(here "${CMAKE_CURRENT_LIST_DIR}/training")
set(dir "${TRAINING_DIR}")
set(secret entrenamiento)

function(training_tool)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Training set-up failed: ${ARGN}\n${out}")
    endif()
endfunction()

find_program(OPENSSL openssl REQUIRED)
if(NOT EXISTS "${dir}/firmante.p12")
    training_tool(${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout "${dir}/key.pem"
                  -out "${dir}/cert.pem" -days 2 -subj "/CN=Entrenamiento/O=Plumark")
    training_tool(${CMAKE_COMMAND} -E env "KEY_PASS=${secret}" ${OPENSSL} pkcs12 -export
                  -inkey "${dir}/key.pem" -in "${dir}/cert.pem" -name firmante -out "${dir}/firmante.p12"
                  -passout env:KEY_PASS)
endif()

set(common "--input=${here}/documento.pdf" --signPage=1 --reason=Entrenamiento)
plumark_training_run(visible ARGS ${common} "--output=${dir}/visible.pdf" --method=pfx
    "--pfxPath=${dir}/firmante.p12" "--password=${secret}" --visible=true --llx=100 --lly=100 --urx=280
    --ury=190 "--signImage=${here}/firma.png" --location=Santiago)
if(TRAINING_FIRST_ONLY)
    return()
endif()
plumark_training_run(certified ARGS ${common} "--output=${dir}/certificado.pdf" --method=pfx
    "--pfxPath=${dir}/firmante.p12" "--password=${secret}" --visible=false --certLevel=2)

set(module /usr/lib/softhsm/libsofthsm2.so)
find_program(SOFTHSM_UTIL softhsm2-util)
find_program(PKCS11_TOOL pkcs11-tool)
if(EXISTS "${module}" AND SOFTHSM_UTIL AND PKCS11_TOOL)
    file(MAKE_DIRECTORY "${dir}/tokens")
    file(WRITE "${dir}/softhsm2.conf"
         "directories.tokendir = ${dir}/tokens\nobjectstore.backend = file\nlog.level = ERROR\n")
    set(hsm ${CMAKE_COMMAND} -E env "SOFTHSM2_CONF=${dir}/softhsm2.conf")
    training_tool(${OPENSSL} pkcs8 -topk8 -nocrypt -in "${dir}/key.pem" -outform DER -out "${dir}/key.der")
    training_tool(${OPENSSL} x509 -in "${dir}/cert.pem" -outform DER -out "${dir}/cert.der")
    training_tool(${hsm} ${SOFTHSM_UTIL} --init-token --free --label entrenamiento --so-pin 87654321
                  --pin ${secret})
    foreach(object privkey cert)
        set(file "${dir}/key.der")
        if(object STREQUAL "cert")
            set(file "${dir}/cert.der")
        endif()
        training_tool(${hsm} ${PKCS11_TOOL} --module ${module} --token-label entrenamiento --login
                      --pin ${secret} --write-object "${file}" --type ${object} --id 01 --label firmante)
    endforeach()
    file(WRITE "${dir}/softhsm.cfg" "name = SoftHSM\nlibrary = ${module}\nslotListIndex = 0\n")
    plumark_training_run(token ARGS ${common} "--output=${dir}/token.pdf" --method=token
        "--pkcs11Conf=${dir}/softhsm.cfg" "--password=${secret}" --visible=true --llx=300 --lly=500
        --urx=460 --ury=580 "--signImage=${here}/firma.png"
        ENV "SOFTHSM2_CONF=${dir}/softhsm2.conf")
endif()

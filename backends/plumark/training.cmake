# The training run of plumark.jar, run by the layout (archive.cmake) in TRAINING_DIR: a visible
# signing with a picture and a QR code, sent over https to a closed port of this machine. It
# prepares the document and the request and sets up the client and the system's trust store as a
# real signing does, then fails to connect (so no service is needed, and the status is not
# checked). Only the JDK's classes it loads are archived: the application archive is quillex.jar's.
set(here "${CMAKE_CURRENT_LIST_DIR}/../common/training")
plumark_training_run(unreachable BARE ARGS
    "--sourceFile=${here}/documento.pdf" "--outputFileName=${TRAINING_DIR}/firmado.pdf" --signPage=1
    --isSignatureVisible=true --llx=100 --lly=100 --urx=280 --ury=190 "--signatureImage=${here}/firma.png"
    --addQr=true --qrVal=https://127.0.0.1/validar --qrDescr=Entrenamiento --urlVal=https://127.0.0.1
    --entity=Entrenamiento --run=11111111-1 --purpose=Desatendido --secretKey=entrenamiento
    --apiTokenKey=entrenamiento --apiUrl=https://127.0.0.1:1/firma --timeout=5)

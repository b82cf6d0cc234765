#!/usr/bin/env bash
# Takes screenshots of the configuration form and the signature picker under a virtual X server,
# the way a user sees them: a new user registers, logs in, is sent to the form because there is
# no profile, fills it for a key store, picks a signature image and saves; then adds pictures
# (a large JPEG, a FIFO, a file that only looks like a PNG, a PNG of 40,000 chunks) and imports a
# key store over another of the same name, and one that another copy of the program imports under
# the same name at the same moment.
# Usage: scripts/screenshots-config.sh [output folder] (default: build/screenshots).
# The program runs in a throw-away copy of the installation folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

# Three signature images in the gallery, and a key store in the user's own folder.
mkdir -p "$work/docs"
for name in "Ana Rojas" "A. Rojas P." "Ana R."; do
    convert -size 360x90 xc:white -font DejaVu-Serif-Italic -pointsize 44 -fill '#1a237e' \
        -gravity center -annotate +0+0 "$name" "$work/firmas/${name//[ .]/}.png"
done
printf 'PFX' >"$work/docs/ana.pfx"
# What else a user may bring: a signature scanned at a high resolution, as a JPEG, and a FIFO.
convert -size 5700x5700 xc:white -font DejaVu-Serif-Italic -pointsize 1100 -fill '#1a237e' \
    -gravity center -annotate +0+0 "Ana R." -quality 90 "$work/docs/escaneada.jpg"
mkfifo "$work/docs/tubo.png" "$work/docs/tubo.pfx"
# A file that only looks like a PNG (its signature, then garbage), and a key store of the same
# name as the one imported first but another content, from another folder.
printf '\211PNG\r\n\032\nno es una imagen' >"$work/docs/rota.png"
mkdir -p "$work/descargas"
printf 'OTRO PFX' >"$work/descargas/ana.pfx"
# A PNG of 40,000 empty data chunks: a few hundred kilobytes that the back ends refuse to decode.
python3 - "$work/docs/bloques.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data=b""):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
ihdr = struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)
pixels = zlib.compress(b"".join(b"\0" + b"\xff\x00\x00" * 16 for _ in range(16)))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT") * 40000
                              + chunk(b"IDAT", pixels) + chunk(b"IEND"))
PY
# Two key stores of one name for two copies of the program importing at once: a large one, whose
# copy takes a moment, and a small one, which the other copy (the import routine run on its own)
# brings in meanwhile.
mkdir -p "$work/otra"
head -c 600M /dev/zero >"$work/docs/beto.pfx"
printf 'PFX DE LA OTRA COPIA' >"$work/otra/beto.pfx"
other_copy="$build/tests/config/import_copy"

./plumark &
pid=$!

shot() { # window id, file name
    sleep 0.5
    import -window "$1" "$out/$2.png"
}
click() { # window id, x, y inside the window
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
keys() { # window id, keys...
    local id=$1
    shift
    xdotool windowfocus --sync "$id" key --delay 60 "$@"
}

# A new user: registration from the login window, then the login.
login=$(window "Acceso a PDF Plumark")
xdotool windowfocus --sync "$login"
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 175 + 120)) $((Y + 25 + 184 + 17)) click 1
users=$(window "Gestión de Usuarios")
xdotool windowfocus --sync "$users" type "123456785"
xdotool key Tab type "Ana Rojas"
xdotool key Tab type "ana"
xdotool key Tab type "Clave.123"
xdotool key Tab space
box=$(window "DIZOVERE")
keys "$box" Return
sleep 0.5
xdotool windowfocus --sync "$login" type "Clave.123"
xdotool key Return

# No profile yet: the warning, then the configuration form.
box=$(window "DIZOVERE")
keys "$box" Return
form=$(window "Configuración de Firma")
shot "$form" config-new

# The key store, chosen by its picture (the form's content starts 16 pixels in).
click "$form" $((16 + 10 + 458 + 107)) $((50 + 34 + 75))
click "$form" 380 334 # the output file's field, then on with the keyboard
keys "$form" Tab Tab space Tab Tab space # open the signed file; tick the visible signature
shot "$form" config-ticked

# A click on the preview opens the gallery of signature images.
click "$form" $((16 + 10 + 8 + 130)) $((404 + 68 - 84 + 22))
picker=$(window "Selector de Firma")
shot "$picker" picker
click "$picker" 205 $((62 + 1 + 5 + 55 + 25)) # the second tile
shot "$picker" picker-selected
click "$picker" $((241 + 75)) $((417 + 15)) # "Seleccionar Firma"
sleep 0.5

# The rest from the keyboard, from the first coordinate on: the rectangle, the metadata, and the
# key store's import.
xdotool windowfocus --sync "$form"
click "$form" $((16 + 10 + 408 + 34)) $((404 + 68 - 84 + 13))
xdotool key ctrl+a type "100"
xdotool key Tab type "160"
xdotool key Tab type "350"
xdotool key Tab type "550"
xdotool key Tab Tab type "2" # the certification level, completed from the list
xdotool key Tab type "Aprobación del contrato"
xdotool key Tab type "Firma1"
xdotool key Tab type "Santiago"
xdotool key Tab Tab Tab Tab space # the key store's "Seleccionar"
dialog=$(window "Abrir")
xdotool windowfocus --sync "$dialog" type "$work/docs/ana.pfx"
xdotool key Return
sleep 0.5
# The wheel over a combo box scrolls the form, and leaves the choice alone.
xdotool mousemove --window "$form" 370 200 click --repeat 12 --delay 30 4 # to the top
shot "$form" config-top
xdotool mousemove --window "$form" 370 200 click --repeat 3 --delay 30 5
shot "$form" config-middle
xdotool mousemove --window "$form" 370 200 click --repeat 12 --delay 30 5 # to the bottom
shot "$form" config-bottom

click "$form" $((16 + 561 + 65)) $((1092 - (1150 - 430) + 18)) # "Guardar"
box=$(window "DIZOVERE")
shot "$box" config-saved
keys "$box" Return
sleep 0.5
# Again from the tool bar, with the profile stored: the scanned JPEG is added converted and shown
# with the choice made before it kept; a FIFO, as a picture or as a key store, is refused at once.
panel=$(window "PDF Plumark v.*")
click "$panel" 805 108 # "Configuración"
form=$(window "Configuración de Firma")
xdotool mousemove --window "$form" 370 200 click --repeat 3 --delay 30 5
click "$form" 164 91 # the preview
picker=$(window "Selector de Firma")
click "$picker" 205 $((62 + 1 + 5 + 25)) # the first tile
add() { # the picture to add
    click "$picker" $((20 + 75)) $((417 + 15)) # "Agregar Firma"
    dialog=$(window "Abrir")
    xdotool windowfocus --sync "$dialog" type "$1"
    xdotool key Return
}
add "$work/docs/escaneada.jpg"
sleep 2
shot "$picker" picker-added
add "$work/docs/tubo.png"
box=$(window "PDF Plumark")
shot "$box" picker-fifo
keys "$box" Return
add "$work/docs/rota.png"
box=$(window "PDF Plumark")
shot "$box" picker-refused
keys "$box" Return
add "$work/docs/bloques.png"
box=$(window "PDF Plumark")
shot "$box" picker-too-much-work
keys "$box" Return
click "$picker" $((241 + 75)) $((417 + 15)) # "Seleccionar Firma"
sleep 0.5
xdotool mousemove --window "$form" 370 200 click --repeat 12 --delay 30 5 # to the bottom
# A key store through its "Seleccionar" and the open dialog; the box that follows is left in $box.
import_keystore() { # path
    click "$form" 640 326
    dialog=$(window "Abrir")
    xdotool windowfocus --sync "$dialog" type "$1"
    xdotool key Return
    box=$(window "DIZOVERE")
}
import_keystore "$work/docs/tubo.pfx"
shot "$box" config-fifo
keys "$box" Return
# Another key store of the name already there: asked first, and No (the default) keeps the one
# there and says so.
import_keystore "$work/descargas/ana.pfx"
shot "$box" config-replace
keys "$box" Return
box=$(window "DIZOVERE")
shot "$box" config-kept
keys "$box" Return
cmp "$work/keystore/ana.pfx" "$work/docs/ana.pfx" # still the first one
# Two copies at once: while this one copies the large beto.pfx, the other brings in its own
# beto.pfx. This one finds it there when its copy is done, and asks rather than replace it.
rm -f "$work/go"
coproc other { "$other_copy" "$work/otra/beto.pfx" "$work/keystore"; }
read -r ready <&"${other[0]}"
[ "$ready" = listo ]
click "$form" 640 326
dialog=$(window "Abrir")
xdotool windowfocus --sync "$dialog" type "$work/docs/beto.pfx"
xdotool key Return
touch "$work/go"
read -r said <&"${other[0]}"
echo "the other copy: $said"
box=$(window "DIZOVERE" || window "DIZOVERE" || window "DIZOVERE") # after the large copy
shot "$box" config-two-copies
keys "$box" Return
box=$(window "DIZOVERE")
keys "$box" Return
cmp "$work/keystore/beto.pfx" "$work/otra/beto.pfx" # the other copy's, kept
keys "$form" Escape
sleep 0.5
ls "$work/firmas" "$work/keystore"

kill -0 "$pid" # the program still runs
sqlite3 "$work/conf/data.db" "SELECT metodo_firma, visible, certlevel, keystorepath, signimage FROM perfiles;"
echo "Screenshots in $out"

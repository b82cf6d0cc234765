# Sourced by the screenshot scripts, with their arguments ([output folder], default
# build/screenshots). Runs the script again under a virtual X server when there is no display
# (its screen PLUMARK_SCREEN, default 1280x1024x24);
# there, it lays out a throw-away copy of the installation folder with an empty database as the
# current directory, a private XDG_RUNTIME_DIR (the program's single-instance lock lives there),
# a window manager (without one no window is ever activated), and helpers to find windows and take
# pictures of them into $out.
build="${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 ${PLUMARK_SCREEN:-1280x1024x24}" "$0" "$out"
fi

work="$(mktemp -d)"
pid=""
wm=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$build/install/." "$work/"
cp "$build/testdata/empty.db" "$work/conf/data.db"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
cd "$work"

window() { # waits for a window with this title and prints its id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window '$1'" >&2
    return 1
}
shot() { # window id, file name
    sleep 0.4
    import -window root "$out/$2-screen.png"
    import -window "$1" "$out/$2.png"
}

# The signer's files in the installation folder: a key store keystore/firmante.p12 (password
# "clave") and a signature picture firmas/Firma-1.png.
make_signer_files() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 \
        -subj "/CN=Juan Perez/O=Plumark" 2>/dev/null
    PFX_PASS=clave openssl pkcs12 -export -inkey key.pem -in cert.pem -name firmante \
        -out keystore/firmante.p12 -passout env:PFX_PASS
    rm key.pem cert.pem
    convert -size 180x70 xc:none -fill '#1f3a5f' -font DejaVu-Sans-Bold -pointsize 26 -gravity center \
        -annotate 0 'J. Perez' firmas/Firma-1.png
}

register() { # RUT, name, user name, password[, screen pixels per logical pixel]
    # A new account through the login window's link; the login window ($login) then waits for
    # the password.
    local scale=${5:-1} users box
    login=$(window "Acceso a PDF Plumark")
    eval "$(xdotool getwindowgeometry --shell "$login")"
    xdotool mousemove $((X + (175 + 120) * scale)) $((Y + (25 + 184 + 17) * scale)) click 1
    users=$(window "Gestión de Usuarios")
    xdotool windowfocus --sync "$users"
    sleep 0.3
    xdotool type "$1"
    xdotool key Tab
    xdotool type "$2"
    xdotool key Tab
    xdotool type "$3"
    xdotool key Tab
    xdotool type "$4"
    xdotool key Tab space
    box=$(window "DIZOVERE")
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
}
make_pdf_pages() { # file, then for each page its dictionary's entries (boxes, /Rotate) and its content
    # stream; /F1 is Helvetica on every page.
    python3 - "$@" <<'PY'
import sys
path, pages = sys.argv[1], list(zip(sys.argv[2::2], sys.argv[3::2]))
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(len(pages))), len(pages)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i, (entries, content) in enumerate(pages):
    objs.append("<< /Type /Page /Parent 2 0 R %s /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (entries, 5 + 2 * i))
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
pdf, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(objs, 1):
    offsets.append(len(pdf))
    pdf += ("%d 0 obj\n%s\nendobj\n" % (n, body)).encode()
xref = len(pdf)
pdf += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
pdf += "".join("%010d 00000 n \n" % o for o in offsets).encode()
pdf += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
open(path, "wb").write(pdf)
PY
}

make_pdf() { # file, pages, clauses under the title of each page: a letter-size contract
    local file=$1 pages=$2 clauses=$3 i n text args=()
    for ((i = 1; i <= pages; i++)); do
        text="BT /F1 28 Tf 72 700 Td (Contrato de prueba) Tj 0 -40 Td /F1 16 Tf (Pagina $i de $pages) Tj /F1 12 Tf"
        for ((n = 1; n <= clauses; n++)); do
            text+=" 0 -20 Td (Clausula $n: el firmante acepta las condiciones.) Tj"
        done
        args+=("/MediaBox [0 0 612 792]" "$text ET")
    done
    make_pdf_pages "$file" "${args[@]}"
}

# Registers the user jperez (password "Clave.123") through the login window's link and gives him
# the key-store profile the configuration form would save. Prints the login window's id.
register_signer() {
    register 123456785 "Juan Perez" jperez Clave.123 "${QT_SCALE_FACTOR:-1}"
    sqlite3 conf/data.db "INSERT INTO perfiles (cod_usuario, metodo_firma, visible, reason, location, certlevel,
        sigfield, pkcs11path, keystorepath, signimage, apitokenkey, secretkey, apiurl, purpose, entity,
        open_signed, open_folder, add_qr, qr_url, url_descr) VALUES (1, 'stPFX', 1, 'Aprobado', 'Santiago',
        '0 - NO CERTIFICADO', '', '', 'firmante.p12', 'Firma-1.png', '', '', '', 'Desatendido', '', 'False',
        'False', 'False', '', '');"
    echo "$login"
}

# Registers jperez as register_signer does and logs him in. Prints the main window's id.
login_signer() {
    local login
    login=$(register_signer)
    xdotool windowfocus --sync "$login" type "Clave.123"
    xdotool key Return
    window "PDF Plumark v.*"
}

# Starts the program, registers jperez with the key-store profile and logs him in; $panel is then
# the main window.
start_as_signer() {
    ./plumark &
    pid=$!
    panel=$(login_signer)
}

# A document through the main window's "Cargar PDF" and its open dialog (the window at its
# normal density).
open_in_panel() { # path
    xdotool mousemove --window "$panel" 168 108 click 1
    window "Abrir documento PDF" >/dev/null
    sleep 0.5
    xdotool type "$1"
    xdotool key Return
    sleep 1.5
}

cursor_shot() { # file name: the pointer's picture as the X server shows it now (screenshots leave it out)
    python3 - "$out/$1.png" <<'PY'
import ctypes, subprocess, sys
class Image(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
x11 = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
x11.XOpenDisplay.restype = ctypes.c_void_p
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
display = x11.XOpenDisplay(None)
image = xfixes.XFixesGetCursorImage(ctypes.c_void_p(display)).contents
rgba = bytearray()
for i in range(image.width * image.height):  # each pixel is ARGB in an unsigned long
    p = image.pixels[i]
    rgba += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255, (p >> 24) & 255))
subprocess.run(["convert", "-size", "%dx%d" % (image.width, image.height), "-depth", "8", "RGBA:-",
                "-background", "white", "-flatten", "-scale", "400%", sys.argv[1]], input=bytes(rgba), check=True)
PY
}

click() { # window, x, y in the window's own coordinates
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

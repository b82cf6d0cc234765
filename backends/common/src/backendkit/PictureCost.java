package backendkit;

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.RandomAccessFile;
import java.util.Locale;

/**
 * The decoding work a signature picture asks for, told from its bytes before any decoder runs.
 * The runtime's readers render a progressive JPEG once for every scan it holds, and read a PNG's
 * pixel data at a cost for every chunk it comes in: a file of a few kilobytes can ask for hours
 * of either; a GIF's blocks cost the same. Pictures that carry a JPEG or a PNG inside (a BMP,
 * a TIFF) are counted the same.
 */
final class PictureCost {
    /** Common encoders write 10 scans or fewer, tuned ones a few dozen. */
    static final int MAX_JPEG_SCANS = 128;
    /** The largest file taken, cut in the 8 KB chunks common writers use, holds 20,480. */
    static final int MAX_PNG_CHUNKS = 32768;
    /**
     * A GIF's first picture comes in blocks of up to 255 bytes: this many hold 66 MB of coded
     * pixels, more than the largest picture taken needs.
     */
    static final int MAX_GIF_BLOCKS = 262144;

    private static final Locale SPANISH = Locale.forLanguageTag("es");
    private static final int BMP_JPEG = 4, BMP_PNG = 5;
    private static final int TIFF_COMPRESSION = 259, TIFF_OLD_JPEG = 6, TIFF_JPEG = 7;

    private PictureCost() {
    }

    /** Refuses a picture whose decoding would take more work than any honest picture asks for. */
    static void check(File file) throws SignException {
        try (InputStream in = new BufferedInputStream(new FileInputStream(file), 1 << 16)) {
            in.mark(64);
            byte[] head = in.readNBytes(64);
            in.reset();
            if (startsWith(head, 0xff, 0xd8, 0xff)) {
                checkScans(in);
            } else if (startsWith(head, 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n')) {
                checkChunks(in);
            } else if (startsWith(head, 'G', 'I', 'F', '8')) {
                checkBlocks(in);
            } else if (startsWith(head, 'B', 'M') && head.length >= 34) {
                int compression = littleEndian(head, 30);
                if (compression == BMP_JPEG) {
                    checkScans(in);
                } else if (compression == BMP_PNG) {
                    in.skipNBytes(littleEndian(head, 10) & 0xffffffffL);
                    checkChunks(in);
                }
            } else if (startsWith(head, 'I', 'I', 42, 0) || startsWith(head, 'M', 'M', 0, 42)) {
                int compression = tiffCompression(file, head[0] == 'I');
                if (compression == TIFF_OLD_JPEG || compression == TIFF_JPEG)
                    checkScans(in);
            }
        } catch (EOFException e) {
            // cut short: the reader says it cannot read the picture
        } catch (IOException e) {
            // unreadable: the reader says so with the picture's path
        }
    }

    /**
     * Counts start-of-scan markers anywhere in the file: inside coded data 0xFF is always
     * followed by 0 or a restart marker, so each one found is a scan (or, in an embedded
     * thumbnail, a few more: counted too, which only errs towards refusing).
     */
    private static void checkScans(InputStream in) throws IOException, SignException {
        byte[] buffer = new byte[1 << 16];
        int scans = 0;
        boolean marker = false;
        for (int n; (n = in.read(buffer)) > 0;) {
            for (int i = 0; i < n; i++) {
                int b = buffer[i] & 0xff;
                if (marker && b == 0xda && ++scans > MAX_JPEG_SCANS)
                    throw refuse("un JPEG de más de %,d pasadas", MAX_JPEG_SCANS);
                marker = b == 0xff;
            }
        }
    }

    private static void checkChunks(InputStream in) throws IOException, SignException {
        DataInputStream data = new DataInputStream(in);
        data.skipNBytes(8);
        for (int chunks = 1;; chunks++) {
            long length = data.readInt() & 0xffffffffL;
            int type = data.readInt();
            if (chunks > MAX_PNG_CHUNKS)
                throw refuse("un PNG de más de %,d bloques", MAX_PNG_CHUNKS);
            if (type == 0x49454e44) // IEND
                return;
            data.skipNBytes(length + 4); // and the CRC
        }
    }

    /** Counts the blocks up to the end of the first picture: extensions, their parts, its data. */
    private static void checkBlocks(InputStream in) throws IOException, SignException {
        DataInputStream data = new DataInputStream(in);
        data.skipNBytes(10);
        int flags = data.readUnsignedByte();
        data.skipNBytes(2 + colourTable(flags));
        int blocks = 0;
        for (boolean picture = false; !picture;) {
            int introducer = data.readUnsignedByte();
            if (introducer == 0x2c) { // the picture: where, how large, its colours, its code size
                data.skipNBytes(8);
                data.skipNBytes(colourTable(data.readUnsignedByte()) + 1);
                picture = true;
            } else if (introducer == 0x21) {
                data.skipNBytes(1); // the kind of extension
            } else {
                return; // the end, or not a GIF the reader takes
            }
            for (int size = -1; size != 0; data.skipNBytes(size)) {
                size = data.readUnsignedByte();
                if (++blocks > MAX_GIF_BLOCKS)
                    throw refuse("un GIF de más de %,d bloques", MAX_GIF_BLOCKS);
            }
        }
    }

    /** The size of the colour table a GIF's flags announce. */
    private static int colourTable(int flags) {
        return (flags & 0x80) == 0 ? 0 : 3 << ((flags & 7) + 1);
    }

    /** The compression of the first image, from its directory's entries; 0 when not told. */
    private static int tiffCompression(File file, boolean little) throws IOException {
        try (RandomAccessFile raf = new RandomAccessFile(file, "r")) {
            raf.seek(4);
            raf.seek(order(raf.readInt(), little) & 0xffffffffL);
            int entries = order(raf.readShort(), little) & 0xffff;
            for (int i = 0; i < entries; i++) {
                byte[] entry = new byte[12];
                raf.readFully(entry);
                int tag = little ? littleEndian16(entry, 0) : bigEndian16(entry, 0);
                if (tag == TIFF_COMPRESSION)
                    return little ? littleEndian16(entry, 8) : bigEndian16(entry, 8);
            }
            return 0;
        }
    }

    private static SignException refuse(String what, int bound) {
        return new SignException(
                String.format(SPANISH, "La imagen de la firma pide demasiado trabajo para leerla: es " + what
                                + ". Guárdela de nuevo como PNG.",
                        bound));
    }

    private static boolean startsWith(byte[] head, int... bytes) {
        if (head.length < bytes.length)
            return false;
        for (int i = 0; i < bytes.length; i++)
            if ((head[i] & 0xff) != bytes[i])
                return false;
        return true;
    }

    private static int littleEndian(byte[] b, int at) {
        return (b[at] & 0xff) | (b[at + 1] & 0xff) << 8 | (b[at + 2] & 0xff) << 16 | (b[at + 3] & 0xff) << 24;
    }

    private static int littleEndian16(byte[] b, int at) {
        return (b[at] & 0xff) | (b[at + 1] & 0xff) << 8;
    }

    private static int bigEndian16(byte[] b, int at) {
        return (b[at] & 0xff) << 8 | (b[at + 1] & 0xff);
    }

    private static int order(int value, boolean little) {
        return little ? Integer.reverseBytes(value) : value;
    }

    private static short order(short value, boolean little) {
        return little ? Short.reverseBytes(value) : value;
    }
}

package backendkit;

import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** The signed file: where it may go, and how it gets there whole or not at all. */
public final class OutputFile {
    /** Writes the whole content to a stream; it may close the stream, which is harmless. */
    public interface Content {
        void writeTo(OutputStream out) throws IOException;
    }

    private OutputFile() {
    }

    /**
     * Refuses a source that cannot be read and an output that cannot be written: the output may
     * not be the source itself, nor a folder, a pipe or a device, and its folder must exist.
     */
    public static void checkPaths(String input, String output) throws SignException {
        Path in = Path.of(input).toAbsolutePath().normalize();
        Path out = Path.of(output).toAbsolutePath().normalize();
        if (!Files.isRegularFile(in))
            throw new SignException("No se encontró el archivo PDF: " + input);
        if (!Files.isReadable(in))
            throw new SignException("No se puede leer el archivo PDF: " + input);
        // The signed file replaces whatever is at the output path: never the source itself.
        boolean same = in.equals(out);
        try {
            same = same || (Files.exists(out) && Files.isSameFile(in, out));
        } catch (IOException e) {
            same = true;
        }
        if (same)
            throw new SignException("El archivo de salida no puede ser el mismo archivo PDF de entrada.");
        if (Files.isDirectory(out))
            throw new SignException("La salida es una carpeta, no un archivo: " + output);
        if (isSpecial(out))
            throw new SignException(specialMessage(output));
        Path dir = out.getParent();
        if (dir == null || !Files.isDirectory(dir))
            throw new SignException("No existe la carpeta de salida: " + (dir == null ? output : dir.toString()));
    }

    /**
     * Writes beside the output, syncs, then renames: the output path never holds a partial file,
     * and a failure leaves it as it was.
     */
    public static void write(String output, Content content) throws IOException {
        Path out = Path.of(output).toAbsolutePath().normalize();
        removeLeftParts(out);
        Path tmp = out.resolveSibling(partPrefix(out) + ProcessHandle.current().pid() + "."
                + Long.toHexString(System.nanoTime()) + ".part");
        boolean done = false;
        try {
            try (FileChannel channel = FileChannel.open(tmp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
                // Writers such as PDFBox close the stream they get; the file must stay open to be synced.
                OutputStream stream = new FilterOutputStream(Channels.newOutputStream(channel)) {
                    @Override
                    public void write(byte[] b, int off, int len) throws IOException {
                        out.write(b, off, len);
                    }

                    @Override
                    public void close() {
                    }
                };
                content.writeTo(stream);
                stream.flush();
                channel.force(true);
            }
            // A pipe or a device made there while the document was signed is not replaced either.
            if (isSpecial(out))
                throw new IOException(specialMessage(output));
            Files.move(tmp, out, StandardCopyOption.ATOMIC_MOVE);
            done = true;
        } finally {
            if (!done) {
                try {
                    Files.deleteIfExists(tmp);
                } catch (IOException e) {
                    // nothing more to do: the output path itself was not touched
                }
            }
        }
    }

    /**
     * Something other than a file or a folder (a named pipe, a device, a socket), a link to one
     * included: renaming over it would silently put a file where the user had it.
     */
    private static boolean isSpecial(Path out) {
        return Files.exists(out) && !Files.isRegularFile(out) && !Files.isDirectory(out);
    }

    private static String specialMessage(String output) {
        return "La salida no es un archivo común (es una tubería o un dispositivo): " + output;
    }

    /** A part file is named ".<output>.<pid>.<hex>.part", after the process that writes it. */
    private static String partPrefix(Path out) {
        return "." + out.getFileName() + ".";
    }

    private static final Pattern PART_TAIL = Pattern.compile("([0-9]{1,18})\\.[0-9a-f]{1,16}\\.part");

    /**
     * Removes the part files that earlier runs for this output left behind when they were killed
     * while writing. The part file of a process that still runs is its own business: left alone.
     */
    private static void removeLeftParts(Path out) {
        String prefix = partPrefix(out);
        DirectoryStream.Filter<Path> ours = p -> p.getFileName().toString().startsWith(prefix);
        try (DirectoryStream<Path> parts = Files.newDirectoryStream(out.getParent(), ours)) {
            for (Path part : parts) {
                Matcher tail = PART_TAIL.matcher(part.getFileName().toString().substring(prefix.length()));
                if (!tail.matches() || !Files.isRegularFile(part, LinkOption.NOFOLLOW_LINKS)
                        || ProcessHandle.of(Long.parseLong(tail.group(1))).isPresent())
                    continue;
                try {
                    Files.deleteIfExists(part);
                } catch (IOException e) {
                    // not ours to remove (another user's folder): it stays, and harms nothing
                }
            }
        } catch (IOException | RuntimeException e) {
            // the folder cannot be listed: the signed file may still be written
        }
    }
}

package quillex;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Signs one PDF with a PKCS#12 key store or a PKCS#11 token. The result goes to standard output
 * in brace blocks, one a line; on failure the last line says why. Exit status 0 only when the
 * signed file is in place at the output path.
 */
public final class Main {
    private static final int FAILED = 1;

    private Main() {
    }

    public static void main(String[] args) {
        quietLogging();
        PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        System.exit(run(args, out));
    }

    static int run(String[] args, PrintStream out) {
        Options opt = null;
        try {
            opt = Options.parse(args);
            javax.imageio.ImageIO.setUseCache(false);
            KeyMaterial keys;
            PdfSigner.Result result;
            try (PdfSigner signer = new PdfSigner(opt)) {
                signer.prepare();
                keys = opt.method == Options.Method.PFX ? KeyMaterial.fromPfx(opt.keyStore, opt.password)
                                                        : KeyMaterial.fromToken(opt.keyStore, opt.password);
                result = signer.sign(keys);
            }
            block(out, "estado", "OK");
            block(out, "salida", opt.output);
            block(out, "firmante", keys.signerName());
            block(out, "campo", result.fieldName);
            block(out, "pagina", Integer.toString(opt.signPage));
            if (opt.certLevel > 0)
                block(out, "certificacion", Integer.toString(opt.certLevel));
            return 0;
        } catch (SignException e) {
            if (Boolean.getBoolean("quillex.trace") && e.getCause() != null)
                e.getCause().printStackTrace();
            fail(out, e.getMessage());
        } catch (Throwable e) { // anything unforeseen still ends with a reason, not a stack trace
            fail(out, "Error inesperado al firmar: " + e);
        } finally {
            if (opt != null && opt.password != null)
                Arrays.fill(opt.password, '\0');
        }
        return FAILED;
    }

    private static void fail(PrintStream out, String reason) {
        block(out, "estado", "ERROR");
        block(out, "mensaje", reason);
        out.flush();
        // The program shows the last piece of output it reads as the reason: give it the reason
        // on its own, after the blocks.
        try {
            Thread.sleep(100);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        out.println(oneLine(reason));
        out.flush();
    }

    /** "{name=value}": braces and ";" would cut the block where the program reads it. */
    private static void block(PrintStream out, String name, String value) {
        out.println("{" + name + "=" + oneLine(value).replaceAll("[{};]", "_") + "}");
    }

    private static String oneLine(String text) {
        return (text == null ? "" : text).replaceAll("[\\x00-\\x1f\\x7f]", " ").trim();
    }

    /** PDFBox's routine warnings would reach the program's log; keep only errors. */
    private static void quietLogging() {
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.SimpleLog");
        System.setProperty("org.apache.commons.logging.simplelog.defaultlog", "error");
    }
}

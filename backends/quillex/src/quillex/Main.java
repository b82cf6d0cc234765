package quillex;

import backendkit.OptionMap;
import backendkit.Report;
import backendkit.RunDeadline;
import backendkit.SourcePdf;
import java.util.Arrays;
import java.util.List;

/**
 * Signs one PDF with a PKCS#12 key store or a PKCS#11 token. The result goes to standard output
 * in brace blocks, one a line; on failure the last line says why. Exit status 0 only when the
 * signed file is in place at the output path.
 */
public final class Main {
    /**
     * The whole run's time limit: the program sends no time limit of its own, and a key store
     * can ask for long derivations, a token can hang. Room for typing a PIN on a token's pad.
     */
    static final int TIMEOUT_SECONDS = 120;

    private Main() {
    }

    public static void main(String[] args) {
        Report.quietLogging();
        System.exit(run(args, Report.standardOutput()));
    }

    static int run(String[] args, Report report) {
        Options[] parsed = new Options[1];
        try {
            return report.run("quillex.trace", r -> {
                // A key store's or token's library may quote them in an exception's text.
                r.hide(OptionMap.valuesOf(args, List.of("password")).toArray(new String[0]));
                Options opt = parsed[0] = Options.parse(args);
                RunDeadline deadline = RunDeadline.start(Integer.getInteger("quillex.timeout", TIMEOUT_SECONDS), r);
                KeyMaterial keys;
                PdfSigner.Result result;
                try (PdfSigner signer = new PdfSigner(opt)) {
                    SourcePdf.reading(opt.input, () -> {
                        signer.prepare();
                        return null;
                    });
                    keys = opt.method == Options.Method.PFX ? KeyMaterial.fromPfx(opt.keyStore, opt.password)
                                                            : KeyMaterial.fromToken(opt.keyStore, opt.password);
                    // Writing the update walks the document again.
                    result = SourcePdf.reading(opt.input, () -> signer.sign(keys, deadline));
                }
                r.block("estado", "OK");
                r.block("salida", opt.output);
                r.block("firmante", keys.signerName());
                r.block("campo", result.fieldName);
                r.block("pagina", Integer.toString(opt.signPage));
                if (opt.certLevel > 0)
                    r.block("certificacion", Integer.toString(opt.certLevel));
            });
        } finally {
            if (parsed[0] != null && parsed[0].password != null)
                Arrays.fill(parsed[0].password, '\0');
        }
    }
}

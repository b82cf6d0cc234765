package plumark;

import backendkit.OutputFile;
import backendkit.Report;
import backendkit.RunDeadline;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.io.IOException;
import java.security.GeneralSecurityException;
import java.time.LocalDateTime;

/**
 * Signs one PDF through the remote signing service: sends it with a token made from the secret
 * key (and, for attended signing, the one-time password), checks the signed document it gets
 * back and writes it to the output path. The result goes to standard output in brace blocks, one
 * a line; on failure the last line says why. Exit status 0 only when the signed file is in place.
 * Nothing is written anywhere else: the token lives in memory only.
 */
public final class Main {
    private Main() {
    }

    public static void main(String[] args) {
        Report.quietLogging();
        System.exit(Report.standardOutput().run("plumark.trace", report -> sign(args, report)));
    }

    static void sign(String[] args, Report report) throws SignException {
        // Before anything can fail: no text of the service's or a library's that holds one is shown.
        report.withheldAs("el servicio devolvió un texto con datos secretos; no se muestra");
        report.hide(Options.secretValues(args).toArray(new String[0]));
        Options opt = Options.parse(args);
        report.hide(opt.otp);
        for (String notice : opt.notCarried)
            report.block("aviso", notice);
        RunDeadline deadline = RunDeadline.start(opt.timeoutSeconds, report);
        ServiceClient client = new ServiceClient(opt.apiUrl, deadline);
        OutputFile.checkPaths(opt.source, opt.output);
        Outgoing doc = SourcePdf.reading(opt.source, () -> Outgoing.prepare(opt));

        String jwt;
        byte[] body;
        try {
            jwt = Jwt.make(opt, LocalDateTime.now());
            body = RequestBody.build(opt, doc, jwt);
        } catch (GeneralSecurityException e) {
            throw new SignException("No se pudo preparar la solicitud al servicio de firma.", e);
        }
        // The token whole, and its signature, which the secret key made.
        report.hide(jwt, jwt.substring(jwt.lastIndexOf('.') + 1));
        Answer answer = Answer.read(client.post(body, opt.otp, Answer.limit(doc)), report);
        SignedCheck.Result signed = SourcePdf.withinDepth(
                "El documento que devolvió el servicio de firma está anidado demasiado hondo para revisarlo.",
                () -> SignedCheck.verify(answer.pdf, doc, opt.visible ? opt.signPage : 0));
        deadline.startWriting();
        try {
            OutputFile.write(opt.output, out -> out.write(answer.pdf));
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo escribir el archivo firmado: " + opt.output, e);
        }
        report.block("estado", "OK");
        report.block("salida", opt.output);
        report.block("firmante", report.screened(signed.signer)); // the service's certificate says it
        if (signed.page > 0)
            report.block("pagina", Integer.toString(signed.page));
        if (answer.requestId != null && !answer.requestId.isEmpty())
            report.block("solicitud", answer.requestId);
    }
}

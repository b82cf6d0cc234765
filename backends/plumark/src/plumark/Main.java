package plumark;

import backendkit.OutputFile;
import backendkit.Report;
import backendkit.SignException;
import java.io.IOException;
import java.security.GeneralSecurityException;
import java.time.LocalDateTime;
import java.util.List;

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
        Options opt = Options.parse(args);
        for (String notice : opt.notCarried)
            report.block("aviso", notice);
        ServiceClient client = new ServiceClient(opt.apiUrl, opt.timeoutSeconds);
        OutputFile.checkPaths(opt.source, opt.output);
        Outgoing doc = Outgoing.prepare(opt);

        String jwt;
        byte[] body;
        try {
            jwt = Jwt.make(opt, LocalDateTime.now());
            body = RequestBody.build(opt, doc, jwt);
        } catch (GeneralSecurityException e) {
            throw new SignException("No se pudo preparar la solicitud al servicio de firma.", e);
        }
        Answer answer = Answer.read(client.post(body, opt.otp), List.of(opt.secretKey, opt.apiTokenKey, jwt,
                opt.otp == null ? "" : opt.otp));
        String signer = SignedCheck.verify(answer.pdf, doc.signatures);
        try {
            OutputFile.write(opt.output, out -> out.write(answer.pdf));
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo escribir el archivo firmado: " + opt.output, e);
        }
        report.block("estado", "OK");
        report.block("salida", opt.output);
        report.block("firmante", signer);
        report.block("pagina", Integer.toString(opt.signPage));
        if (answer.requestId != null && !answer.requestId.isEmpty())
            report.block("solicitud", answer.requestId);
    }
}

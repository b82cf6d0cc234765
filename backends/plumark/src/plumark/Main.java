package plumark;

import backendkit.OutputFile;
import backendkit.Report;
import backendkit.SignException;
import com.google.gson.JsonPrimitive;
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
        // Before anything can fail: whatever is printed, even of a failed parse, goes without them.
        hideSecrets(report, Options.secretValues(args));
        Options opt = Options.parse(args);
        hideSecrets(report, List.of(opt.otp == null ? "" : opt.otp));
        for (String notice : opt.notCarried)
            report.block("aviso", notice);
        RunDeadline deadline = RunDeadline.start(opt.timeoutSeconds, report);
        ServiceClient client = new ServiceClient(opt.apiUrl, deadline);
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
        // The token whole, and its signature, which the secret key made.
        hideSecrets(report, List.of(jwt, jwt.substring(jwt.lastIndexOf('.') + 1)));
        Answer answer = Answer.read(client.post(body, opt.otp, Answer.limit(doc)), report);
        SignedCheck.Result signed = SignedCheck.verify(answer.pdf, doc, opt.visible ? opt.signPage : 0);
        deadline.startWriting();
        try {
            OutputFile.write(opt.output, out -> out.write(answer.pdf));
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo escribir el archivo firmado: " + opt.output, e);
        }
        report.block("estado", "OK");
        report.block("salida", opt.output);
        report.block("firmante", signed.signer);
        if (signed.page > 0)
            report.block("pagina", Integer.toString(signed.page));
        if (answer.requestId != null && !answer.requestId.isEmpty())
            report.block("solicitud", answer.requestId);
    }

    /**
     * Each secret as given, and as it reads inside a JSON text, escaped as the request writes it
     * or as a service may write it again (a service may echo the request).
     */
    private static void hideSecrets(Report report, List<String> secrets) {
        for (String secret : secrets) {
            String json = new JsonPrimitive(secret).toString();
            json = json.substring(1, json.length() - 1);
            report.hide(secret, json, htmlSafe(json));
        }
    }

    /** Gson's default writing, which spells these characters as escapes. */
    private static String htmlSafe(String json) {
        return json.replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026").replace("=", "\\u003d")
                .replace("'", "\\u0027");
    }
}

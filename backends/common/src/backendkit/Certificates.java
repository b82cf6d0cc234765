package backendkit;

import java.security.cert.X509Certificate;
import java.util.List;
import javax.naming.InvalidNameException;
import javax.naming.ldap.LdapName;
import javax.naming.ldap.Rdn;

public final class Certificates {
    private Certificates() {
    }

    /** The common name of a certificate's subject, or the whole subject when it has none. */
    public static String commonName(X509Certificate certificate) {
        String subject = certificate.getSubjectX500Principal().getName();
        try {
            List<Rdn> rdns = new LdapName(subject).getRdns();
            for (int i = rdns.size() - 1; i >= 0; i--)
                if (rdns.get(i).getType().equalsIgnoreCase("CN"))
                    return String.valueOf(rdns.get(i).getValue());
        } catch (InvalidNameException e) {
            // fall back to the subject as written
        }
        return subject;
    }
}

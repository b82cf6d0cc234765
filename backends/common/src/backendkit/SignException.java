package backendkit;

/** A failure whose message, in Spanish, is what the user is told. */
public final class SignException extends Exception {
    private static final long serialVersionUID = 1L;
    private final String quoted;

    public SignException(String message) {
        super(message);
        quoted = null;
    }

    public SignException(String message, Throwable cause) {
        super(message, cause);
        quoted = null;
    }

    /**
     * Our message followed by a text from elsewhere (a service's, a library's), which the report
     * screens for secrets before it shows it.
     */
    public SignException(String message, String quoted, Throwable cause) {
        super(message, cause);
        this.quoted = quoted == null ? "" : quoted;
    }

    /** The text from elsewhere that follows the message, or null. */
    public String quoted() {
        return quoted;
    }
}

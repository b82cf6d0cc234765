package backendkit;

/** A failure whose message, in Spanish, is what the user is told. */
public final class SignException extends Exception {
    private static final long serialVersionUID = 1L;
    private final String quoted;
    private final boolean passwordRefused;

    public SignException(String message) {
        this(message, null, null, false);
    }

    public SignException(String message, Throwable cause) {
        this(message, null, cause, false);
    }

    /**
     * Our message followed by a text from elsewhere (a service's, a library's), which the report
     * screens for secrets before it shows it.
     */
    public SignException(String message, String quoted, Throwable cause) {
        this(message, quoted == null ? "" : quoted, cause, false);
    }

    private SignException(String message, String quoted, Throwable cause, boolean passwordRefused) {
        super(message, cause);
        this.quoted = quoted;
        this.passwordRefused = passwordRefused;
    }

    /**
     * The key-store password or the token's PIN was wrong: the program forgets the one it holds
     * rather than send it again (a token locks itself after a few wrong PINs).
     */
    public static SignException passwordRefused(String message, Throwable cause) {
        return new SignException(message, null, cause, true);
    }

    /** The text from elsewhere that follows the message, or null. */
    public String quoted() {
        return quoted;
    }

    public boolean isPasswordRefused() {
        return passwordRefused;
    }
}

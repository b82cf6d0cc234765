package backendkit;

/** A failure whose message, in Spanish, is what the user is told. */
public final class SignException extends Exception {
    private static final long serialVersionUID = 1L;

    public SignException(String message) {
        super(message);
    }

    public SignException(String message, Throwable cause) {
        super(message, cause);
    }
}

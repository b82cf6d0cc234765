package backendkit;

/** A failure whose message, in Spanish, is what the user is told. */
public final class SignException extends Exception {
    private static final long serialVersionUID = 1L;
    private final boolean passwordRefused;

    public SignException(String message) {
        this(message, null, false);
    }

    public SignException(String message, Throwable cause) {
        this(message, cause, false);
    }

    private SignException(String message, Throwable cause, boolean passwordRefused) {
        super(message, cause);
        this.passwordRefused = passwordRefused;
    }

    /**
     * The key-store password or the token's PIN was wrong: the program forgets the one it holds
     * rather than send it again (a token locks itself after a few wrong PINs).
     */
    public static SignException passwordRefused(String message, Throwable cause) {
        return new SignException(message, cause, true);
    }

    public boolean isPasswordRefused() {
        return passwordRefused;
    }
}

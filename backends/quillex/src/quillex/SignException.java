package quillex;

/** A failure whose message, in Spanish, is what the user is told. */
final class SignException extends Exception {
    private static final long serialVersionUID = 1L;

    SignException(String message) {
        super(message);
    }

    SignException(String message, Throwable cause) {
        super(message, cause);
    }
}

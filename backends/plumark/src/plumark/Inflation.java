package plumark;

import java.io.ByteArrayOutputStream;
import java.util.Arrays;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;

/** Deflated data and PNG predictors, undone within a bound: the structural reader's only decoding. */
final class Inflation {
    private Inflation() {
    }

    /** The data inflated whole; null when it would grow past limit or is not whole deflated data. */
    static byte[] inflate(byte[] raw, long limit) {
        Inflater inflater = new Inflater();
        try {
            inflater.setInput(raw);
            ByteArrayOutputStream out = new ByteArrayOutputStream(Math.min(raw.length * 4 + 64, 1 << 20));
            byte[] chunk = new byte[1 << 16];
            while (!inflater.finished()) {
                int n = inflater.inflate(chunk);
                if (n == 0 && (inflater.needsInput() || inflater.needsDictionary()))
                    return null;
                if (out.size() + (long) n > limit)
                    return null;
                out.write(chunk, 0, n);
            }
            return out.toByteArray();
        } catch (DataFormatException e) {
            return null;
        } finally {
            inflater.end();
        }
    }

    /** Rows of a PNG predictor (a filter byte each) undone; null when the rows do not fit. */
    static byte[] unpredict(byte[] data, int rowBytes, int pixelBytes) {
        int stride = rowBytes + 1;
        if (data.length % stride != 0)
            return null;
        int rows = data.length / stride;
        byte[] out = new byte[rows * rowBytes];
        byte[] prior = new byte[rowBytes];
        for (int r = 0; r < rows; r++) {
            int type = data[r * stride];
            int in = r * stride + 1, at = r * rowBytes;
            for (int i = 0; i < rowBytes; i++) {
                int x = data[in + i] & 0xff;
                int a = i >= pixelBytes ? out[at + i - pixelBytes] & 0xff : 0;
                int up = prior[i] & 0xff;
                int c = i >= pixelBytes ? prior[i - pixelBytes] & 0xff : 0;
                switch (type) {
                case 0:
                    break;
                case 1:
                    x += a;
                    break;
                case 2:
                    x += up;
                    break;
                case 3:
                    x += (a + up) / 2;
                    break;
                case 4:
                    x += paeth(a, up, c);
                    break;
                default:
                    return null;
                }
                out[at + i] = (byte) x;
            }
            prior = Arrays.copyOfRange(out, at, at + rowBytes);
        }
        return out;
    }

    private static int paeth(int a, int b, int c) {
        int p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
}

package backendkit;

import java.io.File;
import java.io.IOException;
import java.util.Iterator;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;

/** The document to sign, its page and the signature's picture, with the reasons to refuse them. */
public final class SourcePdf {
    private static final Locale SPANISH = Locale.forLanguageTag("es");

    private SourcePdf() {
    }

    private interface Loader {
        PDDocument load() throws IOException;
    }

    /** A step over a document. */
    public interface Step<T> {
        T run() throws SignException;
    }

    /**
     * PDFBox reads and writes nested arrays and dictionaries by recursion: a document nested
     * deeper than the stack reaches ends the step with the reason given, in place of an error
     * that names no document.
     */
    public static <T> T withinDepth(String tooDeep, Step<T> step) throws SignException {
        try {
            return step.run();
        } catch (StackOverflowError e) { // unwound by now: the stack has room again
            throw new SignException(tooDeep, e);
        }
    }

    /** A step over the document to sign, read from path. */
    public static <T> T reading(String path, Step<T> step) throws SignException {
        return withinDepth("El archivo PDF está anidado demasiado hondo para leerlo: " + path, step);
    }

    /** Loads a document that can take a signature: readable, a PDF, not encrypted. */
    public static PDDocument load(File input) throws SignException {
        return load(() -> PDDocument.load(input), input.getPath());
    }

    /** The same from the file's content, read from path. */
    public static PDDocument load(byte[] content, String path) throws SignException {
        return load(() -> PDDocument.load(content), path);
    }

    private static PDDocument load(Loader loader, String path) throws SignException {
        PDDocument doc;
        try {
            doc = loader.load();
        } catch (InvalidPasswordException e) {
            throw new SignException("El archivo PDF está protegido con contraseña; no se puede firmar.");
        } catch (IOException | RuntimeException e) {
            throw new SignException("El archivo PDF está dañado o no es un PDF: " + path, e);
        }
        if (doc.isEncrypted()) {
            close(doc);
            throw new SignException("El archivo PDF está cifrado; no se puede firmar.");
        }
        return doc;
    }

    /** The signatures a document holds. */
    public static List<PDSignature> signatures(PDDocument doc) throws SignException {
        try {
            return doc.getSignatureDictionaries();
        } catch (IOException | RuntimeException e) {
            throw new SignException("El archivo PDF está dañado: no se pueden leer sus firmas.", e);
        }
    }

    /** A document certified with "no changes allowed" takes no further signature. */
    public static void checkTakesSignature(PDDocument doc) throws SignException {
        if (certification(doc) == 1)
            throw new SignException("El documento está certificado sin permitir cambios; no admite más firmas.");
    }

    /** The DocMDP permission (/P) of the document's certification, 0 when it is not certified. */
    public static int certification(PDDocument doc) {
        COSBase perms = doc.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.PERMS);
        if (!(perms instanceof COSDictionary))
            return 0;
        COSBase sig = ((COSDictionary) perms).getDictionaryObject(COSName.DOCMDP);
        if (!(sig instanceof COSDictionary))
            return 0;
        COSBase refs = ((COSDictionary) sig).getDictionaryObject(COSName.getPDFName("Reference"));
        if (!(refs instanceof COSArray))
            return 0;
        for (COSBase ref : (COSArray) refs) {
            if (ref instanceof COSObject)
                ref = ((COSObject) ref).getObject();
            if (!(ref instanceof COSDictionary))
                continue;
            COSDictionary dict = (COSDictionary) ref;
            if (!COSName.DOCMDP.equals(dict.getDictionaryObject(COSName.getPDFName("TransformMethod"))))
                continue;
            COSBase params = dict.getDictionaryObject(COSName.getPDFName("TransformParams"));
            // Without /P the permission is 2.
            return params instanceof COSDictionary ? ((COSDictionary) params).getInt(COSName.P, 2) : 2;
        }
        return 0;
    }

    /** The page to sign, 1-based, found as the preview found it; its annotations can take one more. */
    public static PDPage page(PDDocument doc, int number) throws SignException {
        PDPage page = PageTree.find(doc, number);
        PageTree.checkAnnotations(page, number);
        return page;
    }

    /**
     * The picture file of a visible signature, once its rectangle and file are known good and the
     * picture is no larger than the signature picker shows: the picture is read only afterwards.
     */
    public static File signatureImage(String path, ShownRect rect) throws SignException {
        if (path.isEmpty())
            throw new SignException("No se indicó la imagen de la firma.");
        File file = new File(path);
        if (!file.isFile())
            throw new SignException("No se encontró la imagen de la firma: " + path);
        if (rect.width() <= 0 || rect.height() <= 0)
            throw new SignException("No se marcó el rectángulo de la firma en la página.");
        checkPictureSize(file, path);
        return file;
    }

    /** The most pixels the picker shows: Qt reads at most 128 MiB of pixels, 4 bytes each in colour. */
    static final long MAX_PICTURE_PIXELS = (128L << 20) / 4;
    /** Room for such a picture stored without compression, with its format's framing. */
    static final long MAX_PICTURE_BYTES = 160L << 20;

    /**
     * Refuses a picture file beyond the bounds from its size, its header and the parts it is cut
     * in alone: decoding a picture of any size would take as long and as much memory as its
     * pixels and its parts ask for.
     */
    private static void checkPictureSize(File file, String path) throws SignException {
        long bytes = file.length();
        if (bytes > MAX_PICTURE_BYTES)
            throw new SignException(String.format(SPANISH,
                    "El archivo de la imagen de la firma es demasiado grande (%,d MB); se admiten hasta %,d MB.",
                    (bytes + (1 << 20) - 1) >> 20, MAX_PICTURE_BYTES >> 20));
        // First: a GIF's header is found only past every block before it.
        PictureCost.check(file);
        // Decoded in memory, with no cache file. Set only here: it starts the image readers'
        // registry, which a signature without a picture need not pay for.
        ImageIO.setUseCache(false);
        long width, height;
        try (ImageInputStream in = ImageIO.createImageInputStream(file)) {
            Iterator<ImageReader> readers = in == null ? null : ImageIO.getImageReaders(in);
            if (readers == null || !readers.hasNext())
                throw new IOException("no reader for this picture");
            ImageReader reader = readers.next();
            try {
                reader.setInput(in, true, true);
                width = reader.getWidth(0);
                height = reader.getHeight(0);
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo leer la imagen de la firma: " + path, e);
        }
        long side = (long) Math.sqrt(MAX_PICTURE_PIXELS);
        if (width * height > MAX_PICTURE_PIXELS)
            throw new SignException(String.format(SPANISH,
                    "La imagen de la firma es demasiado grande (%d x %d píxeles); se admiten hasta %,d píxeles,"
                            + " por ejemplo %d x %d.",
                    width, height, MAX_PICTURE_PIXELS, side, side));
    }

    /**
     * An incremental save writes a changed object only when every object on its path from the
     * catalog is marked too, and the page (with its new annotation or content) sits under the
     * page tree.
     */
    public static void markPathToPage(PDPage page) {
        for (COSDictionary node : PageTree.path(page))
            node.setNeedToBeUpdated(true);
    }

    public static void close(PDDocument doc) {
        try {
            doc.close();
        } catch (IOException e) {
            // only read from: nothing is lost
        }
    }
}

package plumark;

import backendkit.PageGeometry;
import backendkit.SignException;
import backendkit.SourcePdf;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/** What goes to the service: the document (with its QR code, if asked for) and the signature's place. */
final class Outgoing {
    byte[] pdf;
    /** Signatures the document already holds; the answer must hold exactly one more. */
    int signatures;
    /** For a visible signature: its rectangle in the page's user space, and its picture as PNG. */
    PDRectangle rect;
    byte[] png;

    private Outgoing() {
    }

    static Outgoing prepare(Options opt) throws SignException {
        Outgoing out = new Outgoing();
        byte[] source;
        try {
            // Read once: what is checked here is what is sent.
            source = Files.readAllBytes(Path.of(opt.source));
        } catch (IOException e) {
            throw new SignException("No se puede leer el archivo PDF: " + opt.source, e);
        }
        PDDocument doc = SourcePdf.load(source, opt.source);
        try {
            PDPage page = SourcePdf.page(doc, opt.signPage);
            SourcePdf.checkTakesSignature(doc);
            // Changing a page's content breaks a certification, whatever changes it permits.
            if (opt.addQr && SourcePdf.certification(doc) > 0)
                throw new SignException(
                        "El documento está certificado: agregarle el código QR invalidaría la certificación.");
            out.signatures = SourcePdf.signatures(doc).size();
            PageGeometry geometry = new PageGeometry(page);
            if (opt.visible || opt.addQr)
                geometry.checkPlaceable(opt.signPage, opt.visible ? "la firma" : "el código QR");
            if (opt.visible) {
                File image = SourcePdf.signatureImage(opt.signatureImage, opt.rect);
                out.rect = geometry.toUserSpace(opt.rect);
                out.png = png(image);
            }
            if (opt.addQr) {
                new QrStamp(doc, page).stamp(opt.qrValue, opt.qrSubject, opt.validatorUrl,
                        opt.visible ? opt.rect : null, opt.signPage);
                out.pdf = saveIncremental(doc, page);
            } else {
                out.pdf = source;
            }
        } finally {
            SourcePdf.close(doc);
        }
        return out;
    }

    /** Appended to the file as it was, so that signatures it already holds stay valid. */
    private static byte[] saveIncremental(PDDocument doc, PDPage page) throws SignException {
        markForUpdate(doc, page);
        try {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            doc.saveIncremental(bytes);
            return bytes.toByteArray();
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo agregar el código QR al documento.", e);
        }
    }

    /**
     * The page and what the stamp changed under it: the resources (they may be shared with other
     * pages, or inherited) and their font dictionary, which may be objects of their own.
     */
    private static void markForUpdate(PDDocument doc, PDPage page) {
        // The catalog too: an incremental save walks down from it and skips what is not marked.
        doc.getDocumentCatalog().getCOSObject().setNeedToBeUpdated(true);
        SourcePdf.markPathToPage(page);
        COSDictionary resources = page.getResources().getCOSObject();
        resources.setNeedToBeUpdated(true);
        for (COSName kind : resources.keySet()) {
            COSBase entry = resources.getDictionaryObject(kind);
            if (entry instanceof COSDictionary)
                ((COSDictionary) entry).setNeedToBeUpdated(true);
        }
        COSBase contents = page.getCOSObject().getDictionaryObject(COSName.CONTENTS);
        if (contents instanceof COSArray)
            ((COSArray) contents).setNeedToBeUpdated(true);
    }

    /** The picture as PNG, whatever format it came in: read by content, not by name. */
    private static byte[] png(File file) throws SignException {
        try {
            ImageIO.setUseCache(false);
            BufferedImage image = ImageIO.read(file);
            if (image != null) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                if (ImageIO.write(image, "png", bytes))
                    return bytes.toByteArray();
            }
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo leer la imagen de la firma: " + file.getPath(), e);
        }
        throw new SignException("No se pudo leer la imagen de la firma: " + file.getPath());
    }
}

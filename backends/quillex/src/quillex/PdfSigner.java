package quillex;

import java.io.File;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.Calendar;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;

/** Adds one signature to a PDF as an incremental update written to a new file. */
final class PdfSigner implements AutoCloseable {
    /** What a successful signing did. */
    static final class Result {
        String fieldName;
    }

    private final Options opt;
    private PDDocument doc;
    private PDPage page;
    private PDImageXObject image;

    PdfSigner(Options opt) {
        this.opt = opt;
    }

    /** Closes the source document; by then the output is written or was never started. */
    @Override
    public void close() {
        try {
            if (doc != null)
                doc.close();
        } catch (IOException e) {
            // only the source was open for reading: nothing is lost
        }
    }

    /**
     * Checks what can be checked before the key is touched, so that a document that cannot be
     * signed never costs a token login: the files, the document, its page and the picture.
     */
    void prepare() throws SignException {
        checkFiles();
        doc = load(new File(opt.input));
        if (doc.isEncrypted())
            throw new SignException("El archivo PDF está cifrado; no se puede firmar.");
        int pages = doc.getNumberOfPages();
        if (opt.signPage > pages)
            throw new SignException("La página " + opt.signPage + " está fuera del documento, que tiene " + pages
                    + (pages == 1 ? " página." : " páginas."));
        checkPermissions();
        page = doc.getPage(opt.signPage - 1);
        if (opt.visible)
            image = loadImage();
    }

    private void checkFiles() throws SignException {
        Path in = Path.of(opt.input).toAbsolutePath().normalize();
        Path out = Path.of(opt.output).toAbsolutePath().normalize();
        if (!Files.isRegularFile(in))
            throw new SignException("No se encontró el archivo PDF: " + opt.input);
        if (!Files.isReadable(in))
            throw new SignException("No se puede leer el archivo PDF: " + opt.input);
        // The signed file replaces whatever is at the output path: never the source itself.
        boolean same = in.equals(out);
        try {
            same = same || (Files.exists(out) && Files.isSameFile(in, out));
        } catch (IOException e) {
            same = true;
        }
        if (same)
            throw new SignException("El archivo de salida no puede ser el mismo archivo PDF de entrada.");
        if (Files.isDirectory(out))
            throw new SignException("La salida es una carpeta, no un archivo: " + opt.output);
        Path dir = out.getParent();
        if (dir == null || !Files.isDirectory(dir))
            throw new SignException("No existe la carpeta de salida: " + (dir == null ? opt.output : dir.toString()));
    }

    /** Signs the prepared document and writes it to the output path. */
    Result sign(KeyMaterial keys) throws SignException {
        try (SignatureOptions options = new SignatureOptions()) {
            PDSignature signature = new PDSignature();
            signature.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            signature.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
            signature.setName(keys.signerName());
            if (opt.reason != null)
                signature.setReason(opt.reason);
            if (opt.location != null)
                signature.setLocation(opt.location);
            signature.setSignDate(Calendar.getInstance());
            if (opt.certLevel > 0)
                certify(signature, opt.certLevel);

            Result result = new Result();
            PDSignatureField field = addField(signature, result);
            CmsSigner cms = new CmsSigner(keys);
            options.setPage(opt.signPage - 1);
            options.setPreferredSignatureSize(cms.estimatedSize());
            // PDFBox prepares the field as an invisible one; a visible signature then gets its
            // rectangle and appearance.
            doc.addSignature(signature, cms, options);
            if (opt.visible) {
                PDAnnotationWidget widget = field.getWidgets().get(0);
                PageGeometry geometry = new PageGeometry(page.getCropBox(), page.getRotation());
                widget.setRectangle(geometry.toUserSpace(opt.rect));
                widget.setAppearance(appearance(geometry));
            }
            markPathToPage();
            write(cms);
            return result;
        } catch (IOException e) {
            throw new SignException("No se pudo firmar el documento: " + e.getMessage(), e);
        }
    }

    /**
     * An incremental save writes a changed object only when every object on its path from the
     * catalog is marked too, and the page (with its new annotation) sits under the page tree.
     */
    private void markPathToPage() {
        Set<COSDictionary> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        for (COSDictionary node = page.getCOSObject(); node != null && seen.add(node);
                node = node.getCOSDictionary(COSName.PARENT))
            node.setNeedToBeUpdated(true);
    }

    private static PDDocument load(File input) throws SignException {
        try {
            return PDDocument.load(input);
        } catch (InvalidPasswordException e) {
            throw new SignException("El archivo PDF está protegido con contraseña; no se puede firmar.");
        } catch (IOException | RuntimeException e) {
            throw new SignException("El archivo PDF está dañado o no es un PDF: " + input.getPath(), e);
        }
    }

    /** A document certified with "no changes allowed" takes no further signature. */
    private void checkPermissions() throws SignException {
        int existing = mdpPermission(doc);
        if (existing == 1)
            throw new SignException("El documento está certificado sin permitir cambios; no admite más firmas.");
        if (opt.certLevel > 0 && !signatureDictionaries(doc).isEmpty())
            throw new SignException("El documento ya está firmado; solo la primera firma puede certificarlo.");
    }

    private static List<PDSignature> signatureDictionaries(PDDocument doc) throws SignException {
        try {
            return doc.getSignatureDictionaries();
        } catch (IOException | RuntimeException e) {
            throw new SignException("El archivo PDF está dañado: no se pueden leer sus firmas.", e);
        }
    }

    /** The /P of the document's certification, 0 when it has none. */
    private static int mdpPermission(PDDocument doc) {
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
            if (ref instanceof org.apache.pdfbox.cos.COSObject)
                ref = ((org.apache.pdfbox.cos.COSObject) ref).getObject();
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

    /** Makes the signature the document's certification, with the given DocMDP permission. */
    private void certify(PDSignature signature, int level) {
        COSDictionary params = new COSDictionary();
        params.setItem(COSName.TYPE, COSName.getPDFName("TransformParams"));
        params.setInt(COSName.P, level);
        params.setName(COSName.V, "1.2");
        COSDictionary reference = new COSDictionary();
        reference.setItem(COSName.TYPE, COSName.getPDFName("SigRef"));
        reference.setItem(COSName.getPDFName("TransformMethod"), COSName.DOCMDP);
        reference.setItem(COSName.getPDFName("TransformParams"), params);
        COSArray references = new COSArray();
        references.add(reference);
        signature.getCOSObject().setItem(COSName.getPDFName("Reference"), references);

        COSDictionary catalog = doc.getDocumentCatalog().getCOSObject();
        COSBase old = catalog.getDictionaryObject(COSName.PERMS);
        COSDictionary perms = old instanceof COSDictionary ? (COSDictionary) old : new COSDictionary();
        perms.setItem(COSName.DOCMDP, signature);
        perms.setNeedToBeUpdated(true);
        catalog.setItem(COSName.PERMS, perms);
        catalog.setNeedToBeUpdated(true);
    }

    /**
     * A new signature field on the page, holding the signature. A name that the form already
     * uses gets a number added, so that signing a signed document with the same profile works.
     */
    private PDSignatureField addField(PDSignature signature, Result result)
            throws IOException, SignException {
        PDDocumentCatalog catalog = doc.getDocumentCatalog();
        PDAcroForm form = catalog.getAcroForm();
        if (form == null) {
            form = new PDAcroForm(doc);
            catalog.setAcroForm(form);
        }
        String base = opt.sigField != null ? opt.sigField : "Firma";
        if (base.indexOf('.') >= 0)
            throw new SignException("El nombre del campo de firma no puede contener puntos: " + base);
        String name = opt.sigField != null ? base : base + "1";
        for (int n = 2; form.getField(name) != null; n++)
            name = opt.sigField != null ? base + "_" + n : base + n;
        result.fieldName = name;

        PDSignatureField field = new PDSignatureField(form);
        field.setPartialName(name);
        // Set directly: PDSignatureField.setValue would try to build an appearance.
        field.getCOSObject().setItem(COSName.V, signature);
        PDAnnotationWidget widget = field.getWidgets().get(0);
        widget.setPage(page);
        widget.setPrinted(true);

        COSDictionary formDict = form.getCOSObject();
        COSBase fields = formDict.getDictionaryObject(COSName.FIELDS);
        if (!(fields instanceof COSArray)) {
            fields = new COSArray();
            formDict.setItem(COSName.FIELDS, fields);
        }
        ((COSArray) fields).add(field.getCOSObject());
        ((COSArray) fields).setNeedToBeUpdated(true);

        List<PDAnnotation> annotations = page.getAnnotations();
        annotations.add(widget);
        page.setAnnotations(annotations);
        return field;
    }

    private PDImageXObject loadImage() throws SignException {
        if (opt.signImage.isEmpty())
            throw new SignException("No se indicó la imagen de la firma.");
        File file = new File(opt.signImage);
        if (!file.isFile())
            throw new SignException("No se encontró la imagen de la firma: " + opt.signImage);
        if (opt.rect.width() <= 0 || opt.rect.height() <= 0)
            throw new SignException("No se marcó el rectángulo de la firma en la página.");
        try {
            // By content, not by name: the picker keeps whatever extension the picture had.
            return PDImageXObject.createFromFileByContent(file, doc);
        } catch (IOException | RuntimeException e) {
            throw new SignException("No se pudo leer la imagen de la firma: " + opt.signImage, e);
        }
    }

    /** The image, upright as shown and centred in the rectangle with its proportions kept. */
    private PDAppearanceDictionary appearance(PageGeometry geometry)
            throws IOException {
        float w = (float) opt.rect.width(), h = (float) opt.rect.height();
        PDAppearanceStream stream = new PDAppearanceStream(doc);
        stream.setResources(new PDResources());
        stream.setBBox(new PDRectangle(w, h));
        stream.setMatrix(geometry.appearanceMatrix());
        float scale = Math.min(w / image.getWidth(), h / image.getHeight());
        float iw = image.getWidth() * scale, ih = image.getHeight() * scale;
        try (PDPageContentStream content = new PDPageContentStream(doc, stream)) {
            content.drawImage(image, (w - iw) / 2, (h - ih) / 2, iw, ih);
        }
        PDAppearanceDictionary appearance = new PDAppearanceDictionary();
        appearance.setNormalAppearance(stream);
        return appearance;
    }

    /** Writes beside the output, then renames: the output path never holds a partial file. */
    private void write(CmsSigner cms) throws SignException {
        Path out = Path.of(opt.output).toAbsolutePath().normalize();
        Path tmp = out.resolveSibling("." + out.getFileName() + "." + ProcessHandle.current().pid() + "."
                + Long.toHexString(System.nanoTime()) + ".part");
        boolean done = false;
        try {
            try (FileChannel channel = FileChannel.open(tmp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
                // PDFBox closes the stream it writes to; the file must stay open to be synced.
                OutputStream stream = new FilterOutputStream(Channels.newOutputStream(channel)) {
                    @Override
                    public void write(byte[] b, int off, int len) throws IOException {
                        out.write(b, off, len);
                    }

                    @Override
                    public void close() {
                    }
                };
                doc.saveIncremental(stream);
                channel.force(true);
            }
            Files.move(tmp, out, StandardCopyOption.ATOMIC_MOVE);
            done = true;
        } catch (IOException | RuntimeException e) {
            if (cms.failure != null)
                throw new SignException(
                        "No se pudo firmar con la clave del firmante: " + cms.failure.getMessage(), cms.failure);
            throw new SignException("No se pudo escribir el archivo firmado: " + opt.output, e);
        } finally {
            if (!done) {
                try {
                    Files.deleteIfExists(tmp);
                } catch (IOException e) {
                    // nothing more to do: the output path itself was not touched
                }
            }
        }
    }
}

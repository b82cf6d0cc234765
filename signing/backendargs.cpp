/*
 * Turns the shared request globals into the argument lines of either back end. Both builders call
 * addVisibility and addSignatureDetails, passing their own option names in SignatureOptionNames.
 * addIfPresent leaves out empty values, while a line built by quoted is always added, as "" when
 * its value is empty.
 */
#include "backendargs.h"

#include "globalvars.h"

namespace
{

// GPurpose must equal this text exactly for the OTP password line to be added.
const QString kAttendedPurpose = QStringLiteral("Propósito General");

void addIfPresent(QStringList& args, const char* option, const QString& value)
{
    if (!value.isEmpty())
        args.append(QLatin1String(option) + value);
}

QString quoted(const char* option, const QString& value)
{
    return QLatin1String(option) + QLatin1Char('"') + value + QLatin1Char('"');
}

// The rectangle, page, reason, location and level lines are the same in both lists; only the
// names of the visibility, image and field options differ.
struct SignatureOptionNames {
    const char* visible;
    const char* image;
    const char* field;
};

void addVisibility(QStringList& args, const SignatureOptionNames& names)
{
    const QString visible = QLatin1String(names.visible);
    // An invisible signature gets only the "false" line; the rectangle and image lines are sent
    // only for a visible one.
    if (!GVisibleSignature) {
        args.append(visible + QLatin1String("false"));
        return;
    }
    args.append(visible + QLatin1String("true"));
    args.append(QLatin1String("--llx=") + QString::number(GLlx));
    args.append(QLatin1String("--lly=") + QString::number(GLly));
    args.append(QLatin1String("--urx=") + QString::number(GUrx));
    args.append(QLatin1String("--ury=") + QString::number(GUry));
    args.append(QLatin1String(names.image) + GSignatureImage);
}

void addSignatureDetails(QStringList& args, const SignatureOptionNames& names)
{
    args.append(QLatin1String("--signPage=") + QString::number(GSignPage));
    addIfPresent(args, "--reason=", GReason);
    addIfPresent(args, "--location=", GLocation);
    addIfPresent(args, names.field, GFieldName);
    // Zero or below means no certification level, so the option is left out.
    if (GCertLevel > 0)
        args.append(QLatin1String("--certLevel=") + QString::number(GCertLevel));
}

} // namespace

void BuildFirmaGobArgs(QStringList& Args)
{
    const SignatureOptionNames names{"--isSignatureVisible=", "--signatureImage=", "--fieldName="};
    Args.clear();
    addIfPresent(Args, "--sourceFile=", GSourceFile);
    addIfPresent(Args, "--outputFileName=", GOutputFile);
    addVisibility(Args, names);
    addSignatureDetails(Args, names);
    // The three QR lines go together and are always quoted, even when a value is empty.
    if (GAddQr) {
        Args.append(QStringLiteral("--addQr=\"true\""));
        Args.append(quoted("--urlVal=", GUrlDescr));
        Args.append(quoted("--qrVal=", GQrUrl));
        Args.append(quoted("--qrDescr=", GQrDescr));
    }
    addIfPresent(Args, "--entity=", GEntity);
    addIfPresent(Args, "--run=", GRun);
    if (!GPurpose.isEmpty()) {
        Args.append(QLatin1String("--purpose=") + GPurpose);
        // Only this purpose sends the OTP password, and it is sent even when empty, as a bare
        // "--otpPassword=".
        if (GPurpose == kAttendedPurpose)
            Args.append(QLatin1String("--otpPassword=") + GOtpPassword);
    }
    addIfPresent(Args, "--secretKey=", GSecretKey);
    addIfPresent(Args, "--apiTokenKey=", GApiTokenKey);
    addIfPresent(Args, "--apiUrl=", GApiUrl);
}

void BuildTokenPfxArgs(QStringList& Args)
{
    const SignatureOptionNames names{"--visible=", "--signImage=", "--sigField="};
    Args.clear();
    addIfPresent(Args, "--input=", GSourceFile);
    addIfPresent(Args, "--output=", GOutputFile);
    // Any method other than token or PFX gets no method line and no key-store line, but the
    // password line below is still added.
    if (GSignMethod == stToken) {
        Args.append(QStringLiteral("--method=\"token\""));
        Args.append(quoted("--pkcs11Conf=", GPkcs11Conf));
    } else if (GSignMethod == stPFX) {
        Args.append(QStringLiteral("--method=\"pfx\""));
        Args.append(quoted("--pfxPath=", GPfxPath));
    }
    Args.append(quoted("--password=", GKeyPassword));
    addVisibility(Args, names);
    addSignatureDetails(Args, names);
}

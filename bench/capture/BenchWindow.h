/*
 * Starts the main form the way a benchmark needs it and takes it down again. The constructor makes
 * the folders, the options form and the main form, then runs the three startup steps in order.
 * OptionsForm and MainForm are globals set here, so only one instance may live at a time, and
 * select works only while one does.
 */
#pragma once

#include "app/ApplicationInfo.h"
#include "app/mainform/TMainForm.h"
#include "app/options/TOptionsForm.h"
#include "platform/ZqFakePlatform.h"
#include "platform/capture/GstCaptureEngine.h"

#include <QComboBox>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The real main window for a benchmark, offscreen, with the real capture
// engine and fresh program and settings folders (under parent when given).
class BenchWindow {
public:
    explicit BenchWindow(const QString& parent = QString())
        : m_program(folder(parent, "program")), m_config(folder(parent, "config"))
    {
        ApplicationInfo::Fill();
        OptionsForm = new TOptionsForm();
        TMainFormSetup setup;
        ZqFakePlatform::install(setup.services);
        setup.programFolder = m_program->path().toStdString();
        setup.configFolder = m_config->path().toStdString();
        // The callback does nothing, so no redirect file is written through it.
        setup.writeUpdaterRedirectFile = [](const std::string&, const std::string&) {};
        setup.arguments = QStringList();
        setup.makeCaptureEngine = [](QObject* p) {
            auto* e = new orvanta::capture::GstCaptureEngine(p);
            e->setPlayerAudioOutput(false);
            return e;
        };
        form = std::make_unique<TMainForm>(std::move(setup));
        // Set before the startup steps, so code they run can reach the form through the global;
        // the unique_ptr stays the owner.
        MainForm = form.get();
        form->DoInitialize();
        form->FinishStartup();
        form->ShowAtStart();
    }
    ~BenchWindow()
    {
        // Destroyed by hand because members outlive the destructor's body: otherwise OptionsForm
        // would be deleted while the main form still existed.
        form.reset();
        MainForm = nullptr;
        delete OptionsForm;
        OptionsForm = nullptr;
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Chooses item in the options' combo box name.
    static bool select(const char* name, const QString& item)
    {
        auto* c = OptionsForm->findChild<QComboBox*>(QLatin1String(name));
        // A missing box and a missing item both end as -1 and share one message.
        const int i = c ? c->findText(item) : -1;
        if (i < 0) {
            std::fprintf(stderr, "%s lacks %s\n", name, qPrintable(item));
            return false;
        }
        c->setCurrentIndex(i);
        return true;
    }

private:
    static std::unique_ptr<QTemporaryDir> folder(const QString& parent, const char* what)
    {
        if (parent.isEmpty())
            return std::make_unique<QTemporaryDir>();
        // QTemporaryDir replaces the XXXXXX with random characters, so runs sharing a parent get
        // separate folders, and deletes the folder when destroyed.
        return std::make_unique<QTemporaryDir>(parent + QStringLiteral("/bench-%1-XXXXXX").arg(QLatin1String(what)));
    }
    std::unique_ptr<QTemporaryDir> m_program, m_config;

public:
    std::unique_ptr<TMainForm> form;
};

// VS Code extension that runs quillet-server for RPM spec files (language id `spec`) through
// vscode-languageclient, and adds a command that changes the profile of the active file.
import * as vscode from 'vscode';
import { LanguageClient, LanguageClientOptions, ServerOptions } from 'vscode-languageclient/node';

let client: LanguageClient | undefined;

function makeClient(): LanguageClient {
  const command = vscode.workspace.getConfiguration('quillet').get<string>('serverPath') || 'quillet-server';
  // The server takes no arguments and talks LSP over its standard input and output.
  const serverOptions: ServerOptions = { command, args: [] };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ language: 'spec' }],
  };
  return new LanguageClient('quillet', 'quillet-server', serverOptions, clientOptions);
}

// The server's own command quillet.changeProfile acts on the document whose URI it is given; the
// language client registers it when the server announces it.
async function changeProfileOfActiveFile(): Promise<void> {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'spec') {
    void vscode.window.showWarningMessage('Open an RPM spec file first.');
    return;
  }
  await vscode.commands.executeCommand('quillet.changeProfile', editor.document.uri.toString());
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  context.subscriptions.push(
    vscode.commands.registerCommand('quillet.changeProfileOfActiveFile', changeProfileOfActiveFile),
    vscode.commands.registerCommand('quillet.restartServer', async () => {
      if (client) {
        await client.restart();
      }
    }),
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (event.affectsConfiguration('quillet.serverPath')) {
        await client?.stop();
        client = makeClient();
        await client.start();
      }
    }),
  );
  client = makeClient();
  await client.start();
}

export async function deactivate(): Promise<void> {
  await client?.stop();
  client = undefined;
}

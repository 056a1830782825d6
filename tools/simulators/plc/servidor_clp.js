#!/usr/bin/env node
// PLC simulator of an "Asuan" conveyor: an OPC UA server (node-opcua) with the line's tags
//   ns=1;s=<linha>.Escrita     write tag of the station ("1" waiting, "0" busy); Int32
//   ns=1;s=<linha>.Ident       identifier: 1 = an item is ready; Int32
//   ns=1;s=<linha>.Dado[0..31] the item string, one character code per tag, 0 after its end; Int32
//
// The PLC's side of the handshake: an announced item waits in a queue; it is put on the data tags
// (and the identifier set to 1) while the station's last write is "1" and no item is up; the
// station's "0" takes it down (identifier 0).
//
// The OPC UA server listens on a private port behind a small TCP relay on the public one, so the
// simulator can break the line the way a plant does, whatever the server library does.
//
// Usage: node servidor_clp.js [--porta N] [--linha Linha1] [--pki DIR] [--stamp]
//   (--stamp: "item <texto> at <ns>" and "escrita <valor> at <ns>", the monotonic clock in
//   nanoseconds when the item went up or the write came, the clock a program on this machine
//   reads as CLOCK_MONOTONIC)
//   (--porta 0: any free port; the port is printed: "pronto opc.tcp://127.0.0.1:N")
// Needs node-opcua-server on NODE_PATH (scripts/setup-node.sh installs it under the build tree).
//
// Commands on standard input, one per line:
//   anunciar <texto>   queue an item string (at most 32 characters)
//   ident <n>          set the identifier to n
//   falha <slot>       the data tag of that slot reads with a bad status (BadDeviceFailure)
//   normal             every data tag reads normally again
//   cair               drop every connection (the server stays up)
//   parar              stop answering (connections stay open, nothing passes)
//   voltar             answer again after "parar"
//   desligar           refuse new connections and drop the open ones
//   ligar              accept connections again
//   sair               end
// Output, one line per event: "pronto <url>", "escrita <valor>", "item <texto>", "ok <comando>".

"use strict";

const net = require("net");
const os = require("os");
const path = require("path");
const readline = require("readline");

const { OPCUAServer } = require("node-opcua-server");
const { Variant, DataType } = require("node-opcua-variant");
const { StatusCodes } = require("node-opcua-status-code");
const { DataValue } = require("node-opcua-data-value");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { MessageSecurityMode } = require("node-opcua-service-secure-channel");
const { SecurityPolicy } = require("node-opcua-secure-channel");
const { nodesets } = require("node-opcua-nodesets");

const SLOTS = 32;

function argumento(nome, padrao) {
  const i = process.argv.indexOf(nome);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : padrao;
}

const portaPublica = Number(argumento("--porta", "4840"));
const linha = argumento("--linha", "Linha1");
const pastaPki = argumento("--pki", path.join(os.tmpdir(), "tavro-clp-pki"));
const carimbo = process.argv.includes("--stamp");

function escreve(texto) {
  process.stdout.write(texto + "\n");
}

// ---- the PLC's state ----
let escrita = 0;
let ident = 0;
const dados = new Array(SLOTS).fill(0);
const falhas = new Set();
const fila = [];

function carregaProximo() {
  if (escrita !== 1 || ident !== 0 || fila.length === 0) return;
  const texto = fila.shift();
  for (let i = 0; i < SLOTS; ++i) dados[i] = i < texto.length ? texto.charCodeAt(i) : 0;
  ident = 1;
  escrita = 0; // the item is up: the station has to say "1" again for the next one
  escreve("item " + texto + (carimbo ? " at " + process.hrtime.bigint() : ""));
}

function portaLivre() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const porta = s.address().port;
      s.close(() => resolve(porta));
    });
  });
}

async function main() {
  const portaInterna = await portaLivre();
  const certificados = new OPCUACertificateManager({
    rootFolder: pastaPki,
    automaticallyAcceptUnknownCertificate: true,
  });
  const servidor = new OPCUAServer({
    port: portaInterna,
    hostname: "127.0.0.1",
    nodeset_filename: [nodesets.standard],
    serverCertificateManager: certificados,
    securityModes: [MessageSecurityMode.None],
    securityPolicies: [SecurityPolicy.None],
    allowAnonymous: true,
    buildInfo: { productName: "Simulador CLP", buildNumber: "1" },
  });
  await servidor.initialize();

  const espaco = servidor.engine.addressSpace;
  const ns = espaco.getOwnNamespace();
  const pasta = ns.addObject({ organizedBy: espaco.rootFolder.objects, browseName: linha });

  const inteiro = (valor) => new Variant({ dataType: DataType.Int32, value: valor });
  const leitura = (valor, status) => ({
    timestamped_get: () =>
      new DataValue({
        value: inteiro(valor()),
        statusCode: status ? status() : StatusCodes.Good,
        sourceTimestamp: new Date(),
        serverTimestamp: new Date(),
      }),
  });

  ns.addVariable({
    componentOf: pasta,
    nodeId: `s=${linha}.Escrita`,
    browseName: "Escrita",
    dataType: "Int32",
    minimumSamplingInterval: 100,
    accessLevel: "CurrentRead | CurrentWrite",
    userAccessLevel: "CurrentRead | CurrentWrite",
    value: {
      get: () => inteiro(escrita),
      set: (variant) => {
        escrita = Number(variant.value);
        escreve("escrita " + escrita + (carimbo ? " at " + process.hrtime.bigint() : ""));
        if (escrita === 0) ident = 0;
        carregaProximo();
        return StatusCodes.Good;
      },
    },
  });
  ns.addVariable({
    componentOf: pasta,
    nodeId: `s=${linha}.Ident`,
    browseName: "Ident",
    dataType: "Int32",
    minimumSamplingInterval: 100,
    value: { get: () => inteiro(ident) },
  });
  for (let i = 0; i < SLOTS; ++i) {
    ns.addVariable({
      componentOf: pasta,
      nodeId: `s=${linha}.Dado[${i}]`,
      browseName: `Dado[${i}]`,
      dataType: "Int32",
    minimumSamplingInterval: 100,
      value: leitura(
        () => dados[i],
        () => (falhas.has(i) ? StatusCodes.BadDeviceFailure : StatusCodes.Good)
      ),
    });
  }
  await servidor.start();

  // ---- the relay on the public port ----
  const pares = new Set();
  let parado = false;
  let ligado = true;
  const rele = net.createServer((cliente) => {
    if (!ligado) {
      cliente.destroy();
      return;
    }
    const interno = net.connect(portaInterna, "127.0.0.1");
    const par = { cliente, interno, retidos: [] };
    pares.add(par);
    const repassa = (de, para) =>
      de.on("data", (bloco) => {
        if (parado) par.retidos.push([para, bloco]);
        else para.write(bloco);
      });
    repassa(cliente, interno);
    repassa(interno, cliente);
    const fecha = () => {
      cliente.destroy();
      interno.destroy();
      pares.delete(par);
    };
    cliente.on("close", fecha);
    interno.on("close", fecha);
    cliente.on("error", fecha);
    interno.on("error", fecha);
  });
  await new Promise((resolve) => rele.listen(portaPublica, "127.0.0.1", resolve));
  escreve(`pronto opc.tcp://127.0.0.1:${rele.address().port}`);

  const derruba = () => {
    for (const par of [...pares]) {
      par.cliente.destroy();
      par.interno.destroy();
    }
    pares.clear();
  };

  const entrada = readline.createInterface({ input: process.stdin });
  entrada.on("line", async (linhaLida) => {
    const [comando, ...resto] = linhaLida.trim().split(" ");
    const argumentoTexto = resto.join(" ");
    switch (comando) {
      case "anunciar":
        fila.push(argumentoTexto.slice(0, SLOTS));
        carregaProximo();
        break;
      case "ident":
        ident = Number(argumentoTexto);
        break;
      case "falha":
        falhas.add(Number(argumentoTexto));
        break;
      case "normal":
        falhas.clear();
        break;
      case "cair":
        derruba();
        break;
      case "parar":
        parado = true;
        break;
      case "voltar":
        parado = false;
        for (const par of pares) for (const [para, bloco] of par.retidos) para.write(bloco);
        for (const par of pares) par.retidos = [];
        break;
      case "desligar":
        ligado = false;
        derruba();
        break;
      case "ligar":
        ligado = true;
        break;
      case "sair":
        await encerra();
        return;
      case "":
        return;
      default:
        escreve("comando desconhecido: " + comando);
        return;
    }
    escreve("ok " + comando);
  });

  let encerrando = false;
  async function encerra() {
    if (encerrando) return;
    encerrando = true;
    derruba();
    rele.close();
    await servidor.shutdown(0);
    process.exit(0);
  }
  entrada.on("close", encerra);
  process.on("SIGTERM", encerra);
  process.on("SIGINT", encerra);
}

main().catch((erro) => {
  process.stderr.write("falha do simulador: " + (erro && erro.stack ? erro.stack : erro) + "\n");
  process.exit(1);
});
